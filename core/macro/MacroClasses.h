#pragma once
// The macro model in one include: the action editor of one macro (TdnActionsClass), the macro list of
// one set (TdnMacroClass), the macro database file with its sets (TdnMacroSetClass) and the plan of
// the mouse's macro slots (TMacroSlotPlan).

#include "core/macro/MacroActionEditor.h"
#include "core/macro/MacroDatabase.h"
#include "core/macro/MacroList.h"
#include "core/macro/MacroSlots.h"
