#pragma once
// The macro model in one include: the action editor of one macro (TdnActionsClass), the macro list of
// one set (TdnMacroClass) and the macro database file with its sets (TdnMacroSetClass).

#include "core/dnMacroActions.h"
#include "core/dnMacroList.h"
#include "core/dnMacroSet.h"
