#pragma once
// The macro model in one include: the action editor of one macro (TdnActionsClass), the macro list of
// one set (TdnMacroClass) and the macro database file with its sets (TdnMacroSetClass).

#include "core/macro/MacroActionEditor.h"
#include "core/macro/MacroDatabase.h"
#include "core/macro/MacroList.h"
