#include "core/hook/HookComponent.h"

#include "core/hook/HookEvents.h"
#include "platform/SharedLibrary.h"
#include "platform/UserPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QtGlobal>

#include <set>
#include <vector>

namespace kv {

namespace {

// The binding of the hook library, one per process. Touched on the main thread only.
struct HookLibraryState {
    void* handle = nullptr;
    bool loaded = false;
    // Successful LoadHookLibrary calls not yet matched by UnloadHookLibrary; the library is
    // released when this drops to zero.
    int references = 0;
    TEnableKeyboardHook enableKeyboard = nullptr;
    TDisableHook disableKeyboard = nullptr;
    TEnableMouseHook enableMouse = nullptr;
    TDisableHook disableMouse = nullptr;
    // Optional entry points (null when the library lacks them).
    TSetKeyboardHookHold setKeyboardHold = nullptr;
    TGetHookKeyboardState getKeyboardState = nullptr;
    // The component whose callback is installed, per hook kind.
    const TdnHook* keyboardOwner = nullptr;
    // Remove*Callback compares against these, so a component never disables a hook another
    // component installed after it; releaseLibrary calls a disable entry only for kinds that have
    // an owner.
    const TdnHook* mouseOwner = nullptr;
    // Callbacks running now: library code is on the stack, so it must not be unmapped yet.
    int callbackDepth = 0;
    // Handles released while callbackDepth was above zero; closePendingLibraries unmaps them once
    // no callback is running.
    std::vector<void*> pendingCloses;
    // Components constructed and not yet destroyed; dispatchCallback ignores a UserData not found
    // here, so a callback arriving for a destroyed component does nothing.
    std::set<const TdnHook*> live;
    THookMessageHandler showMessage;
};

HookLibraryState& hookLibrary() {
    static HookLibraryState state;
    return state;
}

// Posted through the event loop rather than called from dispatchCallback, so the unmapping happens
// after the library's callback frame has returned.
void closePendingLibraries() {
    HookLibraryState& s = hookLibrary();
    if (s.callbackDepth > 0)
        return; // the callback that returns last queues this again
    // Moving the list out first leaves pendingCloses empty before any unloadLibrary call, so each
    // handle is unmapped once.
    std::vector<void*> handles;
    handles.swap(s.pendingCloses);
    for (void* h : handles)
        unloadLibrary(h);
}

// Queued, so the call runs on a later turn of the main event loop. Without a QCoreApplication
// nothing is posted and the handles stay in pendingCloses until a later callback queues the close
// again.
void queuePendingClose() {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &closePendingLibraries, Qt::QueuedConnection);
}

// Forgets the binding and unmaps the library (later, when one of its callbacks is running).
void releaseLibrary() {
    HookLibraryState& s = hookLibrary();
    if (s.keyboardOwner != nullptr && s.disableKeyboard != nullptr)
        s.disableKeyboard();
    if (s.mouseOwner != nullptr && s.disableMouse != nullptr)
        s.disableMouse();
    s.keyboardOwner = nullptr;
    s.mouseOwner = nullptr;
    s.loaded = false;
    s.references = 0;
    s.enableKeyboard = nullptr;
    s.disableKeyboard = nullptr;
    s.enableMouse = nullptr;
    s.disableMouse = nullptr;
    s.setKeyboardHold = nullptr;
    s.getKeyboardState = nullptr;
    if (s.handle != nullptr) {
        // Example: an OnHookKeyboardKey handler deletes the last component; its destructor reaches
        // here with callbackDepth 1, so the handle is queued, and dispatchCallback queues the
        // close once the depth is back to 0.
        if (s.callbackDepth > 0)
            s.pendingCloses.push_back(s.handle);
        else
            unloadLibrary(s.handle);
        s.handle = nullptr;
    }
}

void showHookMessage(const QString& text, const QString& caption) {
    const THookMessageHandler& handler = hookLibrary().showMessage;
    if (handler)
        handler(text, caption);
    else
        qWarning("%s: %s", qPrintable(caption), qPrintable(text));
}

// Runs a callback body on a live component and keeps count of the callbacks on the stack.
template <class Body> void dispatchCallback(void* userData, Body&& body) {
    // The counter brackets only the body, so nested callbacks add up and only the outermost return
    // can queue the close. self is not touched after the body, which may have destroyed it.
    HookLibraryState& s = hookLibrary();
    auto* self = static_cast<TdnHook*>(userData);
    if (self == nullptr || s.live.count(self) == 0)
        return;
    ++s.callbackDepth;
    body(self);
    if (--s.callbackDepth == 0 && !s.pendingCloses.empty())
        queuePendingClose();
}

} // namespace

// Entries run from LCLICK to WHEELDOWN in enum order; BUTTON_NONE and BUTTONX1 to BUTTONX3 have no
// text.
const std::array<TMouseButtonString, 7> MouseButtonStrings = {{
    {LCLICK, "Mouse Click"},
    {RCLICK, "Mouse Right Click"},
    {MCLICK, "Mouse Middle Click"},
    {XCLICK4, "Backward(Mouse) "},
    {XCLICK5, "Forward(Mouse)"},
    {WHEELUP, "Wheel up(Mouse)"},
    {WHEELDOWN, "Wheel Down(Mouse)"},
}};

// Linear scan, first match wins: RCLICK gives "Mouse Right Click", while BUTTONX1 finds nothing
// and gives an empty string.
QString GetMouseButtonDescription(TMouseButtons AButton) {
    for (const TMouseButtonString& s : MouseButtonStrings)
        if (s.MouseButton == AButton)
            return QString::fromLatin1(s.ButtonDescription);
    return {};
}

int LoadHookLibrary(const QString& AFileName) {
    HookLibraryState& s = hookLibrary();
    // Already bound: only the count grows, and AFileName is not looked at, so a different file
    // name still gets the library bound first.
    if (s.loaded) {
        ++s.references;
        return 1;
    }
    // Only the program folder (or an explicit absolute path): no search path decides which code runs.
    const QString path =
        QFileInfo(AFileName).isAbsolute() ? AFileName : QDir(paths::programDir()).filePath(AFileName);
    QString why;
    void* handle = loadLibrary(path, &why);
    // Nothing in the state changes on failure, so the next component created tries the load again
    // and shows the message again.
    if (handle == nullptr) {
        qWarning("hook library %s not loaded: %s", qPrintable(path), qPrintable(why));
        showHookMessage(QStringLiteral("dnHook.dll can not be found!"), QStringLiteral("Error"));
        return 0;
    }
    // Stored before the symbol lookup so releaseLibrary can unload the handle if a required entry
    // is missing.
    s.handle = handle;
    s.loaded = true;
    s.enableKeyboard = reinterpret_cast<TEnableKeyboardHook>(librarySymbol(handle, kEnableKeyboardHookName));
    s.disableKeyboard = reinterpret_cast<TDisableHook>(librarySymbol(handle, kDisableKeyboardHookName));
    s.enableMouse = reinterpret_cast<TEnableMouseHook>(librarySymbol(handle, kEnableMouseHookName));
    s.disableMouse = reinterpret_cast<TDisableHook>(librarySymbol(handle, kDisableMouseHookName));
    s.setKeyboardHold =
        reinterpret_cast<TSetKeyboardHookHold>(librarySymbol(handle, kSetKeyboardHookHoldName));
    s.getKeyboardState =
        reinterpret_cast<TGetHookKeyboardState>(librarySymbol(handle, kGetHookKeyboardStateName));
    // Only these four are required; setKeyboardHold and getKeyboardState may stay null, and their
    // callers check for that.
    if (s.enableKeyboard == nullptr || s.disableKeyboard == nullptr || s.enableMouse == nullptr ||
        s.disableMouse == nullptr) {
        qWarning("hook library %s lacks an entry point", qPrintable(path));
        // No owner is set yet, so this releases without disabling any hook and leaves references
        // at 0.
        releaseLibrary();
        return 0;
    }
    s.references = 1;
    return 1;
}

void UnloadHookLibrary() {
    // Never goes below zero. Example: two components bound the library, so references is 2; the
    // first destructor leaves 1, the second reaches 0 and releases. A call with references at 0
    // and nothing bound does nothing.
    HookLibraryState& s = hookLibrary();
    if (s.references > 0)
        --s.references;
    if (s.references == 0 && (s.loaded || s.handle != nullptr))
        releaseLibrary();
}

bool HookLibraryLoaded() {
    return hookLibrary().loaded;
}
int HookLibraryReferences() {
    return hookLibrary().references;
}

// ---------------------------------------------------------------------------------------------------
// Component lifecycle

TdnHook::TdnHook(QObject* AOwner) : QObject(AOwner) {
    // Only a component whose own load succeeded calls UnloadHookLibrary in its destructor, so each
    // reference is matched by one release.
    FDLLLoaded = LoadHookLibrary(QString::fromLatin1(kHookLibraryFileName)) > 0;
    hookLibrary().live.insert(this);
    // Started last, once every member the worker reads is initialized; the destructor joins it.
    FIdThreadComponentDataEvent = std::thread([this] { DataEventWorker(); });
}

TdnHook::~TdnHook() {
    HookLibraryState& s = hookLibrary();
    // Erased first, so any callback dispatched from here on returns without touching this
    // component.
    s.live.erase(this);
    // Expires the weak_ptr copies held by event code further up the stack, which then stops before
    // touching members.
    FLifeToken.reset();
    if (FDLLLoaded) {
        // Hooks off first, then the library: no callback may be left pointing at this component.
        RemoveKeyboardCallback();
        RemoveMouseCallback();
        UnloadHookLibrary();
        FDLLLoaded = false;
    }
    {
        std::lock_guard<std::mutex> lock(FEventLock);
        // Set under the lock so the worker's wait predicate cannot miss it; the notify follows the
        // unlock.
        FGlobalEvent = true;
    }
    FEventSignal.notify_all();
    if (FIdThreadComponentDataEvent.joinable())
        FIdThreadComponentDataEvent.join();
}

void TdnHook::SetShowMessageHandler(THookMessageHandler Handler) {
    hookLibrary().showMessage = std::move(Handler);
}

bool TdnHook::WorkerRunning() const {
    std::lock_guard<std::mutex> lock(FEventLock);
    return !FWorkerEnded;
}

// ---------------------------------------------------------------------------------------------------
// Installing callbacks

bool TdnHook::InstallKeyboardCallback(TKeyboardHookCallback Callback, bool Hold) {
    HookLibraryState& s = hookLibrary();
    if (!FDLLLoaded || !s.loaded || s.enableKeyboard == nullptr || s.disableKeyboard == nullptr)
        return false;
    // One callback per hook kind: whatever keyboard callback is installed, this component's or
    // another's, is disabled first and its owner cleared.
    s.disableKeyboard();
    s.keyboardOwner = nullptr;
    // The keys already held count as held (a modifier pressed before the recorder started).
    FHeldBlocked.fill(0);
    // Without the optional entry, or when it returns 0, every key starts as not held.
    if (s.getKeyboardState == nullptr || s.getKeyboardState(FHeldKeys.data()) == 0)
        FHeldKeys.fill(0);
    // This component is the UserData handed back to the callback, and dispatchCallback checks it
    // against the live set.
    s.enableKeyboard(Callback, this, 0);
    s.keyboardOwner = this;
    // Hold is requested only when the entry exists; the call still returns true without it.
    if (Hold && s.setKeyboardHold != nullptr)
        s.setKeyboardHold(1);
    return true;
}

void TdnHook::InstallMouseCallback(TMouseHookCallback Callback) {
    HookLibraryState& s = hookLibrary();
    if (!FDLLLoaded || !s.loaded || s.enableMouse == nullptr || s.disableMouse == nullptr)
        return;
    s.disableMouse();
    s.mouseOwner = nullptr;
    s.enableMouse(Callback, this, 0);
    s.mouseOwner = this;
}

void TdnHook::RemoveKeyboardCallback() {
    HookLibraryState& s = hookLibrary();
    // A component whose keyboard hook was replaced by another component's install does nothing
    // here, leaving the other's hook running.
    if (!FDLLLoaded || !s.loaded || s.keyboardOwner != this)
        return;
    if (s.disableKeyboard != nullptr)
        s.disableKeyboard();
    s.keyboardOwner = nullptr;
}

void TdnHook::RemoveMouseCallback() {
    HookLibraryState& s = hookLibrary();
    if (!FDLLLoaded || !s.loaded || s.mouseOwner != this)
        return;
    if (s.disableMouse != nullptr)
        s.disableMouse();
    s.mouseOwner = nullptr;
}

// FHeldKeys[vk]: bit 0 the key held, bit 1 its extended twin (the keypad's Enter beside Enter).
namespace {
// Example: the keypad's Enter (extended) uses bit 2, the main Enter uses bit 1.
std::uint8_t heldBit(const TKBDLLHOOKSTRUCT& Data) {
    return hookevents::KeyExtended(Data) != 0 ? 2 : 1;
}
} // namespace

void TdnHook::TrackKeyState(const TKBDLLHOOKSTRUCT& Data) {
    if (Data.vkCode >= FHeldKeys.size())
        return;
    std::uint8_t& held = FHeldKeys[Data.vkCode];
    // Down sets and up clears only this variant's bit. Main Enter down, then keypad Enter down,
    // gives 3; releasing the main Enter leaves 2, so the key still counts as held.
    if (hookevents::KeyState(Data) != 0)
        held = static_cast<std::uint8_t>(held | heldBit(Data));
    else
        held = static_cast<std::uint8_t>(held & ~heldBit(Data));
}

bool TdnHook::KeyHeld(int VirtualKey) const {
    return VirtualKey >= 0 && VirtualKey < static_cast<int>(FHeldKeys.size()) &&
           FHeldKeys[static_cast<std::size_t>(VirtualKey)] != 0;
}

bool TdnHook::RepeatOfHeldKey(const TKBDLLHOOKSTRUCT& Data) const {
    // Must run before TrackKeyState for the same event, which would set the bit and make every
    // first press look like a repeat.
    return hookevents::KeyState(Data) != 0 && Data.vkCode < FHeldKeys.size() &&
           (FHeldKeys[Data.vkCode] & heldBit(Data)) != 0;
}

// ---------------------------------------------------------------------------------------------------
// Watch lists

// The watch lists only observe: they hold nothing.
void TdnHook::StartHookKeyboard() {
    InstallKeyboardCallback(&TdnHook::KeyboardHookObjectsProc, false);
}
void TdnHook::StartHookMouse() {
    InstallMouseCallback(&TdnHook::MouseHookObjectsProc);
}
void TdnHook::StopHookKeyboard() {
    RemoveKeyboardCallback();
}
void TdnHook::StopHookMouse() {
    RemoveMouseCallback();
}

void TdnHook::AddKeyboardHookObject(std::unique_ptr<TKeyBoardHookDetailObject> AObject) {
    // A null object is ignored. Entries are named by their virtual-key code in decimal; duplicates
    // are kept in order, and DoKeyboardHookObjects acts on the first match.
    if (!AObject)
        return;
    const QString name = QString::number(AObject->FKeyBoardHookDetail.KeyboardVKKey);
    FKeyboardHookObjectList.AddObject(name, std::move(AObject));
}

void TdnHook::RemoveAllKeyboardHookObject() {
    FKeyboardHookObjectList.Clear();
}

void TdnHook::AddMouseHookObject(std::unique_ptr<TMouseHookDetailObject> AObject) {
    if (!AObject)
        return;
    const QString name = QString::number(static_cast<int>(AObject->FMouseHookDetail.MouseButton));
    FMouseHookObjectList.AddObject(name, std::move(AObject));
}

void TdnHook::RemoveAllMouseHookObject() {
    FMouseHookObjectList.Clear();
}

void TdnHook::KeyboardHookObjectsProc(void* UserData, std::int32_t Code, std::uint32_t,
                                      const TKBDLLHOOKSTRUCT* Data, bool* Block) {
    if (Data == nullptr || Block == nullptr)
        return;
    dispatchCallback(UserData, [&](TdnHook* self) {
        // Held keys are tracked for every event, before DoKeyboardHookObjects filters on the hook
        // code.
        self->TrackKeyState(*Data);
        self->DoKeyboardHookObjects(Code, *Data, *Block);
    });
}

void TdnHook::DoKeyboardHookObjects(std::int32_t Code, const TKBDLLHOOKSTRUCT& Data, bool& Block) {
    if (Code != HC_ACTION)
        return;
    const int ext = hookevents::KeyExtended(Data);
    const int state = hookevents::KeyState(Data);
    const auto vk = static_cast<std::int32_t>(Data.vkCode);
    // Taken before any handler runs, because a handler may destroy this component; once the token
    // has expired, no member may be touched.
    const std::weak_ptr<int> alive = FLifeToken;
    if (OnHookKeyboardAllKey) {
        OnHookKeyboardAllKey(this, vk, state, ext, Block, Data.scanCode);
        if (alive.expired())
            return;
    }
    if (!OnHookKeyboardKey)
        return;
    // Stops at the first entry whose VK is -1. An entry needs an equal extended flag and a match
    // on a non-zero VK or a non-zero scan code: {VK 0, SCAN 30, ext 0} matches any non-extended
    // key with scan code 30.
    for (int i = 0; i < FKeyboardHookObjectList.Count(); ++i) {
        const TKeyBoardHookDetail& entry = FKeyboardHookObjectList.Objects(i)->FKeyBoardHookDetail;
        if (entry.KeyboardVKKey == -1)
            break;
        if (entry.KeyExtended != ext)
            continue;
        const bool byKey = entry.KeyboardVKKey != 0 && entry.KeyboardVKKey == vk;
        const bool byScan =
            entry.KeyboardSCANKey != 0 && static_cast<std::uint32_t>(entry.KeyboardSCANKey) == Data.scanCode;
        if (!byKey && !byScan)
            continue;
        // Block is set before the event, so the handler sees the entry's choice and may still
        // change it. Only the first matching entry raises the event.
        if (entry.block == 1)
            Block = true;
        OnHookKeyboardKey(this, vk, state, ext, Block, Data.scanCode);
        break;
    }
}

void TdnHook::MouseHookObjectsProc(void* UserData, std::int32_t, std::uint32_t Message,
                                   const TMSLLHOOKSTRUCT* Data, bool* Block) {
    if (Data == nullptr || Block == nullptr)
        return;
    dispatchCallback(UserData, [&](TdnHook* self) { self->DoMouseHookObjects(Message, *Data, *Block); });
}

void TdnHook::DoMouseHookObjects(std::uint32_t Message, const TMSLLHOOKSTRUCT& Data, bool& Block) {
    // Injected events reach no event and keep the Block value the library passed in.
    if ((Data.flags & LLMHF_INJECTED) != 0)
        return;
    if (Message == WM_MOUSEMOVE) {
        if (OnHookMouseMove) {
            OnHookMouseMove(this, Data.pt.x, Data.pt.y, static_cast<double>(Data.time));
            // With a move handler installed, the move always passes; the handler has no Block to
            // set.
            Block = false;
        }
        return;
    }
    const hookevents::MouseEventInfo info = hookevents::MouseInfo(Message, Data);
    const std::weak_ptr<int> alive = FLifeToken;
    if (OnHookMouseAllButton) {
        OnHookMouseAllButton(this, info.button, info.state, info.exValue, Block);
        if (alive.expired())
            return;
    }
    // The Message < WM_MOUSEMOVE test keeps the unsigned subtraction from wrapping, and the upper
    // bound keeps the ordinal within the 16 bits of TMouseButtonStateSet. Example: WM_LBUTTONDOWN
    // gives ordinal LBUTTONDOWN and bit value 2.
    if (!OnHookMouseButton || Message < WM_MOUSEMOVE || Message - WM_MOUSEMOVE > OTHERFUNCTION)
        return;
    const auto stateBit = MouseStateBit(static_cast<TMouseButtonStates>(Message - WM_MOUSEMOVE));
    for (int i = 0; i < FMouseHookObjectList.Count(); ++i) {
        const TMouseHookDetail& entry = FMouseHookObjectList.Objects(i)->FMouseHookDetail;
        // An entry watches its own button only.
        if ((entry.MouseStateSet & stateBit) == 0 || entry.MouseButton != info.button)
            continue;
        // The first entry with the message's state bit and the same button ends the search; it
        // raises OnHookMouseButton only when its ModifiedFunction differs from the button.
        if (entry.ModifiedFunction != info.button)
            OnHookMouseButton(this, info.button, info.state, Block);
        break;
    }
}

// ---------------------------------------------------------------------------------------------------
// Recorder callbacks (bodies in HookRecorders.cpp)

void TdnHook::RunKeyRecorder(void* UserData, const TKBDLLHOOKSTRUCT* Data, bool* Block,
                             void (TdnHook::*Body)(const TKBDLLHOOKSTRUCT&, bool&), bool OnePressPerHold) {
    if (Data == nullptr || Block == nullptr)
        return;
    dispatchCallback(UserData, [&](TdnHook* self) {
        const std::size_t vk = Data->vkCode;
        const bool down = hookevents::KeyState(*Data) != 0;
        if (OnePressPerHold && self->RepeatOfHeldKey(*Data)) {
            // The key's auto-repeat: the recorder saw its press; the repeat goes where the press went.
            *Block = vk < self->FHeldBlocked.size() && self->FHeldBlocked[vk] != 0;
            return;
        }
        self->TrackKeyState(*Data);
        const std::weak_ptr<int> alive = self->FLifeToken;
        (self->*Body)(*Data, *Block);
        // Example: the recorder swallows the press of A, so FHeldBlocked[A] becomes 1. A's
        // auto-repeat downs are then swallowed without running the body, and A's release runs the
        // body and resets the entry to 0. This step is skipped when the body destroyed the
        // component.
        if (!alive.expired() && vk < self->FHeldBlocked.size())
            self->FHeldBlocked[vk] = down && *Block ? 1 : 0;
    });
}

void TdnHook::SingleKeyProc(void* UserData, std::int32_t, std::uint32_t, const TKBDLLHOOKSTRUCT* Data,
                            bool* Block) {
    // The single-key, combination and plain macro recorders take one press per hold; only the
    // recorder with delays sees the repeats.
    RunKeyRecorder(UserData, Data, Block, &TdnHook::DoSingleKey, true);
}

void TdnHook::ComboKeyProc(void* UserData, std::int32_t, std::uint32_t, const TKBDLLHOOKSTRUCT* Data,
                           bool* Block) {
    RunKeyRecorder(UserData, Data, Block, &TdnHook::DoComboKey, true);
}

// The macro recorder with delays filters the repeats itself (the hold's delay runs to the release).
void TdnHook::KeyboardMacroExProc(void* UserData, std::int32_t, std::uint32_t, const TKBDLLHOOKSTRUCT* Data,
                                  bool* Block) {
    RunKeyRecorder(UserData, Data, Block, &TdnHook::DoKeyboardMacroEx, false);
}

void TdnHook::KeyboardMacroProc(void* UserData, std::int32_t, std::uint32_t, const TKBDLLHOOKSTRUCT* Data,
                                bool* Block) {
    RunKeyRecorder(UserData, Data, Block, &TdnHook::DoKeyboardMacro, true);
}

void TdnHook::MouseMacroProc(void* UserData, std::int32_t, std::uint32_t Message, const TMSLLHOOKSTRUCT* Data,
                             bool* Block) {
    if (Data == nullptr || Block == nullptr)
        return;
    // DoMouseMacro gets no Block, so the mouse event keeps the value the library passed in.
    dispatchCallback(UserData, [&](TdnHook* self) { self->DoMouseMacro(Message, *Data); });
}

// ---------------------------------------------------------------------------------------------------
// Worker thread

void TdnHook::DataEventWorker() {
    std::unique_lock<std::mutex> lock(FEventLock);
    for (;;) {
        // The stop flag is checked before the data flag, so a stop wins even when data is pending.
        FEventSignal.wait(lock, [this] { return FGlobalEvent || FGlobalDataEvent; });
        if (FGlobalEvent)
            break;
        // Several items queued before the worker wakes cost one posted call, since
        // ProcessDataEvent drains the whole list.
        FGlobalDataEvent = false;
        lock.unlock();
        // Runs on the main thread; dropped with the component when it is destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { ProcessDataEvent(); }, Qt::QueuedConnection);
        lock.lock();
    }
    FWorkerEnded = true;
}

void TdnHook::QueueMacroKey(const TMACROKEYHOOK& Entry) {
    {
        // Appends and sets the flag under the lock, then wakes the worker after releasing it;
        // callable from any thread.
        std::lock_guard<std::mutex> lock(FEventLock);
        TRecordDataItem item;
        item.Kind = 1;
        item.MacroKey = Entry;
        FRecordDataToProcessList.push_back(std::move(item));
        FGlobalDataEvent = true;
    }
    FEventSignal.notify_all();
}

void TdnHook::QueueMouseMacroKey(const TMOUSEMACROKEY& Entry) {
    {
        std::lock_guard<std::mutex> lock(FEventLock);
        TRecordDataItem item;
        item.Kind = 0;
        item.MouseMacroKey = Entry;
        FRecordDataToProcessList.push_back(std::move(item));
        FGlobalDataEvent = true;
    }
    FEventSignal.notify_all();
}

void TdnHook::ProcessDataEvent() {
    std::vector<TRecordDataItem> items;
    {
        std::lock_guard<std::mutex> lock(FEventLock);
        // The list is taken whole and the lock released before any handler runs, so a handler may
        // queue more items; these wait for the next posted call.
        items.swap(FRecordDataToProcessList);
    }
    const std::weak_ptr<int> alive = FLifeToken;
    for (const TRecordDataItem& item : items) {
        // A handler that destroyed the component drops the remaining items.
        if (alive.expired())
            return;
        if (item.Kind == 1) {
            const TMACROKEYHOOK& e = item.MacroKey;
            if (OnRecordKeyboardMacroKey)
                OnRecordKeyboardMacroKey(this, e.nKeyType, e.nKeyValue, e.nKeyState, e.nKeyValueExtended,
                                         e.Time, e.MacroKeyString, e.MacroKeyStateString, FMacroKeyList);
        } else if (item.Kind == 0) {
            const TMOUSEMACROKEY& e = item.MouseMacroKey;
            if (OnRecordMouseMacroKey)
                OnRecordMouseMacroKey(this, e.nKeyType, e.MouseButton, e.nKeyState, e.X, e.Y, e.Time,
                                      e.MacroKeyString, e.MacroKeyStateString, FMouseMacroKeyList);
        }
    }
}

} // namespace kv
