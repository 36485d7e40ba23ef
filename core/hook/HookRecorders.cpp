// The recorders of the hook component: single key, key combination, keyboard macro with delays,
// plain keyboard macro and mouse macro. Each start method installs its callback in the hook library
// (the latest replacing an earlier one of the same kind) and has the library hold the keyboard for
// it; the callbacks run on the main thread and raise the component's events synchronously, before the
// library passes on or swallows the event. A key held down gives every recorder one press and one
// release, however long the keyboard repeats it.

#include "core/hook/HookComponent.h"

#include "core/KeyTables.h"
#include "core/hook/HookEvents.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>

namespace kv {

namespace {

using hookevents::KeyExtended;
using hookevents::KeyState;

QString stateText(std::int32_t state) {
    return state != 0 ? QStringLiteral("Down") : QStringLiteral("Up");
}

QString keyText(std::uint32_t vk, std::int32_t ext) {
    return GetKeyDescriptionByVKCode(static_cast<int>(vk), ext);
}

// The eight left/right modifier keys, which the combination recorder does not count as keys, in the
// order in which a macro begins with those held at its start.
constexpr std::uint32_t kModifierKeys[] = {VK_LCONTROL, VK_RCONTROL, VK_LMENU,  VK_RMENU,
                                           VK_LWIN,     VK_RWIN,     VK_LSHIFT, VK_RSHIFT};

bool isModifierKey(std::uint32_t vk) {
    return std::find(std::begin(kModifierKeys), std::end(kModifierKeys), vk) != std::end(kModifierKeys);
}

// The keyboard macro recorders' entries: a delay of `ms` milliseconds, and a key pressed (state 1) or
// released (0).
TMACROKEYHOOK delayEntry(std::uint32_t ms) {
    TMACROKEYHOOK delay;
    delay.nKeyType = 0;
    delay.nKeyState = 0;
    delay.nKeyValue = static_cast<std::uint16_t>(ms);
    delay.nKeyValueExtended = 0;
    return delay;
}

TMACROKEYHOOK keyEntry(std::uint32_t vk, std::int32_t state, std::int32_t ext) {
    TMACROKEYHOOK key;
    key.nKeyType = 1;
    key.nKeyState = static_cast<std::uint16_t>(state);
    key.nKeyValue = static_cast<std::uint16_t>(vk);
    key.nKeyValueExtended = static_cast<std::uint16_t>(ext);
    return key;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Lists

void TdnHook::ClearMacroKeyList() {
    FMacroKeyList.Clear();
}
void TdnHook::ClearMouseMacroKeyList() {
    FMouseMacroKeyList.Clear();
}

void TdnHook::AppendMacroKey(const TMACROKEYHOOK& Entry) {
    auto object = std::make_unique<TMacroKeyObject>();
    object->FMacroKey = Entry;
    FMacroKeyList.AddObject(QString::number(FMacroKeyList.Count()), std::move(object));
}

void TdnHook::AppendMouseMacroKey(const TMOUSEMACROKEY& Entry) {
    auto object = std::make_unique<TMOUSEMacroKeyObject>();
    object->FMOUSEMacroKey = Entry;
    FMouseMacroKeyList.AddObject(QString::number(FMouseMacroKeyList.Count()), std::move(object));
}

// ---------------------------------------------------------------------------------------------------
// Start and stop

void TdnHook::RecordKeyboardSingleKey() {
    InstallKeyboardCallback(&TdnHook::SingleKeyProc, true);
}

void TdnHook::RecordKeyboardComboKey() {
    InstallKeyboardCallback(&TdnHook::ComboKeyProc, true);
    FLastTimeKeyboardCombo = 0;
}

std::vector<std::pair<std::uint32_t, std::int32_t>> TdnHook::HeldModifierKeys() const {
    std::vector<std::pair<std::uint32_t, std::int32_t>> held;
    for (const std::uint32_t vk : kModifierKeys) {
        const std::uint8_t bits = FHeldKeys[vk];
        if ((bits & 1) != 0)
            held.emplace_back(vk, 0);
        if ((bits & 2) != 0)
            held.emplace_back(vk, 1);
    }
    return held;
}

// A modifier held when a macro recording starts begins the macro as pressed (its release comes with
// the keys typed), so that the macro types what was typed: Shift held, then a and b, gives "AB". Each
// becomes a key-down entry, reported through `Raise` while `Assigned` tells that the recorder's event
// has a handler; there is no time before the first key, so no delay entry comes before the next one.
void TdnHook::BeginWithHeldModifiers(const std::function<bool()>& Assigned,
                                     const std::function<void(std::uint32_t, std::int32_t)>& Raise) {
    const std::weak_ptr<int> alive = FLifeToken;
    for (const auto& [vk, ext] : HeldModifierKeys()) {
        if (!Assigned())
            return;
        AppendMacroKey(keyEntry(vk, 1, ext));
        Raise(vk, ext);
        if (alive.expired())
            return; // the handler ended the component
    }
}

void TdnHook::RecordKeyboardMacroKeyEx() {
    FLastMacroKey = TKBDLLHOOKSTRUCT{};
    FTotalMacroTime = 0;
    FAllKeyState.fill(0);
    ClearMacroKeyList();
    if (!InstallKeyboardCallback(&TdnHook::KeyboardMacroExProc, true))
        return;
    BeginWithHeldModifiers([this] { return static_cast<bool>(OnRecordKeyboardMacroKeyEx); },
                           [this](std::uint32_t vk, std::int32_t ext) {
                               FAllKeyState[vk] = 1;
                               OnRecordKeyboardMacroKeyEx(this, 1, static_cast<std::int32_t>(vk), 1, ext, 0,
                                                          0, keyText(vk, ext), stateText(1), FMacroKeyList);
                           });
}

void TdnHook::RecordKeyboardMacroKey() {
    ClearMacroKeyList();
    if (!InstallKeyboardCallback(&TdnHook::KeyboardMacroProc, true))
        return;
    BeginWithHeldModifiers([this] { return static_cast<bool>(OnRecordKeyboardMacroKey); },
                           [this](std::uint32_t vk, std::int32_t ext) {
                               OnRecordKeyboardMacroKey(this, 1, static_cast<std::int32_t>(vk), 1, ext, 0,
                                                        keyText(vk, ext), stateText(1), FMacroKeyList);
                           });
}

void TdnHook::RecordMouseMacro() {
    ClearMouseMacroKeyList();
    InstallMouseCallback(&TdnHook::MouseMacroProc);
    FLastTimeMouseMacro = 0;
}

void TdnHook::StopRecordKeyboardSingleKey() {
    RemoveKeyboardCallback();
}

void TdnHook::StopRecordKeyboardComboKey() {
    RemoveKeyboardCallback();
    FLastTimeKeyboardCombo = 0;
}

void TdnHook::StopRecordKeyboardMacroKey() {
    RemoveKeyboardCallback();
    if (FDLLLoaded && OnStopRecordKeyboardMacroKey) {
        const std::weak_ptr<int> alive = FLifeToken;
        OnStopRecordKeyboardMacroKey(this, FMacroKeyList);
        if (alive.expired())
            return;
    }
    // The handler copied what it needs.
    ClearMacroKeyList();
}

void TdnHook::StopRecordKeyboardMacroKeyEx() {
    StopRecordKeyboardMacroKey();
}

void TdnHook::StopRecordMouseMacro() {
    RemoveMouseCallback();
    if (FDLLLoaded && OnStopRecordMouseMacroKey)
        OnStopRecordMouseMacroKey(this, FMouseMacroKeyList);
}

// ---------------------------------------------------------------------------------------------------
// Single key: every press (once per hold) and release. The block flag is the handler's to set.

void TdnHook::DoSingleKey(const TKBDLLHOOKSTRUCT& Data, bool& Block) {
    if (!OnRecordKeyboardSingleKey)
        return;
    const std::int32_t ext = KeyExtended(Data);
    OnRecordKeyboardSingleKey(this, static_cast<std::int32_t>(Data.vkCode), Data.scanCode, KeyState(Data),
                              ext, keyText(Data.vkCode, ext), Block);
}

// ---------------------------------------------------------------------------------------------------
// Combination: the modifiers held with a key, and two keys pressed within 100 ms of each other.

void TdnHook::DoComboKey(const TKBDLLHOOKSTRUCT& Data, bool& Block) {
    const bool firstForm = static_cast<bool>(OnRecordKeyboardComboKey);
    const bool secondForm = !firstForm && static_cast<bool>(OnRecordKeyboardComboKey2);
    if (!firstForm && !secondForm)
        return;
    if (KeyState(Data) == 0 || isModifierKey(Data.vkCode))
        return; // releases and modifier keys pass untouched

    const auto vk = static_cast<std::uint16_t>(Data.vkCode);
    const auto ext = static_cast<std::uint16_t>(KeyExtended(Data));
    TCOMBOKEY& c = FComboKeyInfo;

    FComboKeyString.clear();
    c.nModifier = 0;
    if (c.nKeyValue1 != 0 && c.nKeyValue2 != 0) {
        // A complete pair: the next key starts a new one.
        c.nKeyValue1 = c.nKeyValue1Extended = 0;
        c.nKeyValue2 = c.nKeyValue2Extended = 0;
        if (secondForm)
            c.nScanKey1 = c.nScanKey2 = 0;
    }

    if (KeyHeld(VK_CONTROL) || KeyHeld(VK_LCONTROL) || KeyHeld(VK_RCONTROL)) {
        c.nModifier |= 2;
        FComboKeyString += QStringLiteral("Ctrl+");
    }
    if (KeyHeld(VK_MENU) || KeyHeld(VK_LMENU) || KeyHeld(VK_RMENU)) {
        c.nModifier |= 1;
        FComboKeyString += QStringLiteral("Alt+");
    }
    if (KeyHeld(VK_LWIN) || KeyHeld(VK_RWIN)) {
        c.nModifier |= 8;
        FComboKeyString += QStringLiteral("Win+");
    }
    if (KeyHeld(VK_SHIFT) || KeyHeld(VK_LSHIFT) || KeyHeld(VK_RSHIFT)) {
        c.nModifier |= 4;
        FComboKeyString += QStringLiteral("Shift+");
    }

    const auto setKey1 = [&] {
        c.nKeyValue1 = vk;
        c.nKeyValue1Extended = ext;
        if (secondForm)
            c.nScanKey1 = Data.scanCode;
    };
    const auto clearKey2 = [&] {
        c.nKeyValue2 = 0;
        c.nKeyValue2Extended = 0;
    };
    // No earlier key since the start (time 0) counts as a key long ago.
    const std::int64_t d = FLastTimeKeyboardCombo == 0
                               ? std::numeric_limits<std::int64_t>::max()
                               : std::llabs(static_cast<std::int64_t>(Data.time) -
                                            static_cast<std::int64_t>(FLastTimeKeyboardCombo));
    if (d > kComboPairTime) {
        setKey1();
        clearKey2();
    } else if (c.nKeyValue1 == 0) {
        setKey1();
    } else if (c.nKeyValue2 == 0) {
        if (vk != c.nKeyValue1 || ext != c.nKeyValue1Extended) {
            c.nKeyValue2 = vk;
            c.nKeyValue2Extended = ext;
            if (secondForm)
                c.nScanKey2 = Data.scanCode;
        } else {
            setKey1();
            clearKey2();
        }
    }
    FLastTimeKeyboardCombo = Data.time;

    QString t;
    if (c.nKeyValue1 != 0)
        t = keyText(c.nKeyValue1, c.nKeyValue1Extended);
    if (c.nKeyValue2 != 0)
        t = t + QStringLiteral("+") + keyText(c.nKeyValue2, c.nKeyValue2Extended);
    if (!t.isEmpty()) {
        FComboKeyString += t;
        const QString text = FComboKeyString; // the handler may end the component
        if (firstForm)
            OnRecordKeyboardComboKey(this, c.nKeyValue1, c.nKeyValue1Extended, c.nKeyValue2,
                                     c.nKeyValue2Extended, c.nModifier, text);
        else
            OnRecordKeyboardComboKey2(this, c.nKeyValue1, c.nScanKey1, c.nKeyValue1Extended, c.nKeyValue2,
                                      c.nScanKey2, c.nKeyValue2Extended, c.nModifier, text);
    }
    // A counted key does not reach the window while the combination is recorded.
    Block = true;
}

// ---------------------------------------------------------------------------------------------------
// Macro with delays: key entries and the delays between them; a held key's auto-repeat adds nothing,
// so a hold is one down entry, one delay covering the hold and one up entry.

void TdnHook::DoKeyboardMacroEx(const TKBDLLHOOKSTRUCT& Data, bool& Block) {
    if (!OnRecordKeyboardMacroKeyEx || FMacroKeyList.Count() > kMaxMacroEntries)
        return; // not recorded, not reported, not blocked

    const std::int32_t state = KeyState(Data);
    const std::int32_t ext = KeyExtended(Data);
    const bool sameKey = Data.vkCode == FLastMacroKey.vkCode &&
                         (Data.flags & LLKHF_EXTENDED) == (FLastMacroKey.flags & LLKHF_EXTENDED) &&
                         (Data.flags & LLKHF_UP) == (FLastMacroKey.flags & LLKHF_UP);
    bool newDelay = false;
    if (FLastMacroKey.vkCode == 0) {
        FLastMacroKey = Data;
        FTotalMacroTime = 0;
    } else if (sameKey && state == 1) {
        FTotalMacroTime = Data.time - FLastMacroKey.time; // auto-repeat: the first down stays the mark
    } else {
        FTotalMacroTime = Data.time - FLastMacroKey.time;
        FLastMacroKey = Data;
        newDelay = true;
    }
    // A release ends the key's hold, also as the first event: a modifier held at the start and let
    // go before any other key is recorded as released, and its next press as any key's.
    if (state == 0 && Data.vkCode < FAllKeyState.size())
        FAllKeyState[Data.vkCode] = 0;

    if (newDelay && FTotalMacroTime > 0) {
        FTotalMacroTime = std::min(FTotalMacroTime, kMaxDelay);
        AppendMacroKey(delayEntry(FTotalMacroTime));
    }

    const bool held = Data.vkCode < FAllKeyState.size() && FAllKeyState[Data.vkCode] != 0;
    if (!held) {
        if (state == 1 && Data.vkCode < FAllKeyState.size())
            FAllKeyState[Data.vkCode] = 1;
        AppendMacroKey(keyEntry(Data.vkCode, state, ext));
        OnRecordKeyboardMacroKeyEx(this, 1, static_cast<std::int32_t>(Data.vkCode), state, ext,
                                   static_cast<double>(Data.time), FTotalMacroTime, keyText(Data.vkCode, ext),
                                   stateText(state), FMacroKeyList);
    }
    Block = true;
}

// ---------------------------------------------------------------------------------------------------
// Plain macro: key entries, and a delay entry before a key that came 11..1999 ms after the previous.
// A held key's auto-repeat never reaches it (one press per hold).

void TdnHook::DoKeyboardMacro(const TKBDLLHOOKSTRUCT& Data, bool& Block) {
    if (!OnRecordKeyboardMacroKey)
        return;
    const std::int32_t state = KeyState(Data);
    const std::int32_t ext = KeyExtended(Data);
    const std::weak_ptr<int> alive = FLifeToken;
    if (FLastTimeKeyboardMacro == 0) {
        FLastTimeKeyboardMacro = Data.time;
    } else {
        const auto d = static_cast<std::int32_t>(Data.time - FLastTimeKeyboardMacro);
        FLastTimeKeyboardMacro = Data.time;
        if (d > 10 && d < 2000) {
            AppendMacroKey(delayEntry(static_cast<std::uint32_t>(d)));
            OnRecordKeyboardMacroKey(this, 0, d, 0, 0, static_cast<double>(Data.time), QString::number(d),
                                     QStringLiteral("ms"), FMacroKeyList);
            if (alive.expired() || !OnRecordKeyboardMacroKey) {
                Block = true;
                return;
            }
        }
    }
    AppendMacroKey(keyEntry(Data.vkCode, state, ext));
    OnRecordKeyboardMacroKey(this, 1, static_cast<std::int32_t>(Data.vkCode), state, ext,
                             static_cast<double>(Data.time), keyText(Data.vkCode, ext), stateText(state),
                             FMacroKeyList);
    Block = true;
}

// ---------------------------------------------------------------------------------------------------
// Mouse macro: a delay entry with the pointer position for every event, and a button entry for the
// buttons and the wheel. The block flag is left alone.

void TdnHook::DoMouseMacro(std::uint32_t Message, const TMSLLHOOKSTRUCT& Data) {
    if (!OnRecordMouseMacroKey || (Data.flags & LLMHF_INJECTED) != 0)
        return;
    const hookevents::MouseEventInfo info = hookevents::MouseInfo(Message, Data);
    const auto x = static_cast<std::uint16_t>(Data.pt.x);
    const auto y = static_cast<std::uint16_t>(Data.pt.y);

    if (FLastTimeMouseMacro == 0)
        FLastTimeMouseMacro = Data.time;
    if (FLastTimeMouseMacro > Data.time) {
        FLastTimeMouseMacro = Data.time; // the clock went back: drop the event
        return;
    }
    const std::uint32_t d = std::min(Data.time - FLastTimeMouseMacro, kMaxDelay);
    FLastTimeMouseMacro = Data.time;

    TMOUSEMACROKEY delay;
    delay.nKeyType = 0;
    delay.nKeyState = 0;
    delay.MouseButton = BUTTON_NONE;
    delay.X = x;
    delay.Y = y;
    delay.TimeValue = static_cast<std::uint16_t>(d);
    AppendMouseMacroKey(delay);
    const std::weak_ptr<int> alive = FLifeToken;
    OnRecordMouseMacroKey(this, 0, BUTTON_NONE, 0, x, y, static_cast<double>(Data.time), QString::number(d),
                          QStringLiteral("ms"), FMouseMacroKeyList);
    if (alive.expired() || info.button == BUTTON_NONE || !OnRecordMouseMacroKey)
        return;

    TMOUSEMACROKEY button;
    button.nKeyType = 1;
    button.nKeyState = static_cast<std::uint16_t>(info.state);
    button.MouseButton = info.button;
    button.X = x;
    button.Y = y;
    AppendMouseMacroKey(button);
    OnRecordMouseMacroKey(this, 1, info.button, info.state, x, y, static_cast<double>(Data.time),
                          GetMouseButtonDescription(info.button), stateText(info.state), FMouseMacroKeyList);
}

} // namespace kv
