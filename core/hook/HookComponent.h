#pragma once
// TdnHook: the component through which the programs reach the keyboard and mouse hooks of the hook
// library libdnHook.so. It binds the library once per process from the program folder, installs one
// of its callbacks at a time into it and turns the hook events into its own events: two watch lists
// (keys and mouse buttons to watch; they only observe) and the recorders of the key dialogs and the
// macro manager (single key, key combination, keyboard macro with delays, plain keyboard macro, mouse
// macro; their code is in HookRecorders.cpp).
//
// Threads: create, use and destroy components on the main thread only; the library calls the
// callbacks there and the events are raised synchronously from them. The only other thread is the
// component's worker, which waits on a data event and a stop event and hands queued recorder items to
// the main thread (ProcessDataEvent).
//
// Library lifetime: every component that bound the library holds one reference; the last one to go
// disables the hooks it installed and then unloads it. A missing or unloadable library shows the
// fixed message through the handler given to SetShowMessageHandler once for each component created
// while it is not loaded; the component then works without hooks and raises no event.
//
// Also here: the records the events carry (TKeyBoardHookDetail, TMouseHookDetail, TCOMBOKEY,
// TMACROKEYHOOK, TMOUSEMACROKEY and the list objects that hold them) and the mouse-button texts
// (TMouseButtonString).

#include "core/hook/HookLibraryApi.h"

#include <QObject>
#include <QString>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace kv {

// Mouse buttons of the hooks and the mouse recorder.
enum TMouseButtons : std::uint8_t {
    BUTTON_NONE = 0,
    LCLICK,
    RCLICK,
    MCLICK,
    XCLICK4,
    XCLICK5,
    WHEELUP,
    WHEELDOWN,
    BUTTONX1,
    BUTTONX2,
    BUTTONX3,
};

// A mouse message as an ordinal: the message identifier minus WM_MOUSEMOVE.
enum TMouseButtonStates : std::uint8_t {
    MOUSEMOVE = 0,
    LBUTTONDOWN,
    LBUTTONUP,
    LBUTTONDBLCLK,
    RBUTTONDOWN,
    RBUTTONUP,
    RBUTTONDBLCLK,
    MBUTTONDOWN,
    MBUTTONUP,
    MBUTTONDBLCLK,
    MOUSEWHEEL,
    XBUTTONDOWN,
    XBUTTONUP,
    XBUTTONDBLCLK,
    MOUSEHWHEEL,
    OTHERFUNCTION,
};

// A set of TMouseButtonStates, one bit per ordinal.
using TMouseButtonStateSet = std::uint16_t;
constexpr TMouseButtonStateSet MouseStateBit(TMouseButtonStates s) {
    return static_cast<TMouseButtonStateSet>(1u << s);
}

enum TMouseStatesToHook : std::uint8_t { HOOK_DOWN = 0, HOOK_UP };

// A keyboard key to watch. block = 1 swallows the key; KeyboardVKKey = -1 ends the watch list.
struct TKeyBoardHookDetail {
    std::int32_t KeyboardVKKey = 0;
    std::int32_t KeyboardSCANKey = 0;
    std::int32_t KeyExtended = 0;
    std::int32_t block = 0;
};

// A mouse button to watch.
struct TMouseHookDetail {
    TMouseButtons MouseButton = BUTTON_NONE;
    TMouseButtonStateSet MouseStateSet = 0;
    TMouseButtons ModifiedFunction = BUTTON_NONE;
    TMouseStatesToHook MouseStateToHook = HOOK_DOWN; // not read
};

struct TMouseButtonString {
    TMouseButtons MouseButton;
    const char* ButtonDescription;
};

// The combination being recorded. nModifier bits: 1 Alt, 2 Ctrl, 4 Shift, 8 Windows key.
struct TCOMBOKEY {
    std::uint16_t nKeyValue1 = 0;
    std::uint16_t nKeyValue1Extended = 0;
    std::uint16_t nKeyValue2 = 0;
    std::uint16_t nKeyValue2Extended = 0;
    std::uint16_t nModifier = 0;
    std::uint32_t nScanKey1 = 0;
    std::uint32_t nScanKey2 = 0;
};

// One keyboard recorder entry: a delay (nKeyType 0, nKeyValue in milliseconds) or a key (nKeyType 1,
// nKeyValue the virtual-key code, nKeyState 1 down / 0 up).
struct TMACROKEYHOOK {
    std::uint16_t nKeyType = 0;
    std::uint16_t nKeyState = 0;
    std::uint16_t nKeyValue = 0;
    std::uint16_t nKeyValueExtended = 0;
    double Time = 0;
    QString MacroKeyString;
    QString MacroKeyStateString;
};

// One mouse recorder entry: a delay (nKeyType 0, TimeValue in milliseconds) or a button (nKeyType 1).
struct TMOUSEMACROKEY {
    std::uint16_t nKeyType = 0;
    std::uint16_t nKeyState = 0;
    TMouseButtons MouseButton = BUTTON_NONE;
    std::uint16_t X = 0;
    std::uint16_t Y = 0;
    std::uint16_t TimeValue = 0;
    double Time = 0;
    QString MacroKeyString;
    QString MacroKeyStateString;
};

// Holder objects of the lists.
struct TKeyBoardHookDetailObject {
    TKeyBoardHookDetail FKeyBoardHookDetail;
};
struct TMouseHookDetailObject {
    TMouseHookDetail FMouseHookDetail;
};
struct TMacroKeyObject {
    TMACROKEYHOOK FMacroKey;
};
struct TMOUSEMacroKeyObject {
    TMOUSEMACROKEY FMOUSEMacroKey;
};

// A list of named objects that owns its objects (entries are named by their position or key code).
template <class T> class THookObjectList {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    const QString& Strings(int Index) const { return FItems.at(static_cast<std::size_t>(Index)).first; }
    T* Objects(int Index) const { return FItems.at(static_cast<std::size_t>(Index)).second.get(); }
    void AddObject(const QString& S, std::unique_ptr<T> Object) { FItems.emplace_back(S, std::move(Object)); }
    void Clear() { FItems.clear(); }

private:
    std::vector<std::pair<QString, std::unique_ptr<T>>> FItems;
};

using TMacroKeyList = THookObjectList<TMacroKeyObject>;
using TMouseMacroKeyList = THookObjectList<TMOUSEMacroKeyObject>;

class TdnHook;

// Events. AState is 1 for down, 0 for up; every Time is the event's clock in milliseconds.
using TOnRecordKeyboardSingleKey =
    std::function<void(TdnHook* Sender, std::int32_t Key, std::uint32_t ScanKey, std::int32_t AState,
                       std::int32_t AKeyExtended, const QString& SingleKeyString, bool& ABlocked)>;
using TOnRecordKeyboardComboKey =
    std::function<void(TdnHook* Sender, std::int32_t Key1, std::int32_t Key1Extended, std::int32_t Key2,
                       std::int32_t Key2Extended, std::int32_t Modifier, const QString& ComboKeyString)>;
using TOnRecordKeyboardComboKey2 = std::function<void(
    TdnHook* Sender, std::int32_t Key1, std::uint32_t ScanKey1, std::int32_t Key1Extended, std::int32_t Key2,
    std::uint32_t ScanKey2, std::int32_t Key2Extended, std::int32_t Modifier, const QString& ComboKeyString)>;
using TOnRecordKeyboardMacroKey =
    std::function<void(TdnHook* Sender, std::int32_t MacroType, std::int32_t Key1, std::int32_t AState,
                       std::int32_t Extended, double Time, const QString& MacroKeyString,
                       const QString& MacroKeyStateString, const TMacroKeyList& KeyList)>;
using TOnRecordKeyboardMacroKeyEx = std::function<void(
    TdnHook* Sender, std::int32_t MacroType, std::int32_t Key1, std::int32_t AState, std::int32_t Extended,
    double Time, std::uint32_t TotalTime, const QString& MacroKeyString, const QString& MacroKeyStateString,
    const TMacroKeyList& KeyList)>;
using TOnRecordMouseMacroKey =
    std::function<void(TdnHook* Sender, std::int32_t MacroType, TMouseButtons AButton, std::int32_t AState,
                       std::uint16_t X, std::uint16_t Y, double Time, const QString& MacroKeyString,
                       const QString& MacroKeyStateString, const TMouseMacroKeyList& MouseRecordList)>;
using TOnStopRecordKeyboardMacroKey =
    std::function<void(TdnHook* Sender, const TMacroKeyList& KeyoboardRecordList)>;
using TOnStopRecordMouseMacroKey =
    std::function<void(TdnHook* Sender, const TMouseMacroKeyList& MouseRecordList)>;
using TOnHookKeyboardKey =
    std::function<void(TdnHook* Sender, std::int32_t Key, std::int32_t AState, std::int32_t AKeyExtended,
                       bool& ABlocked, std::uint32_t AScanKey)>;
using TOnHookMouseButton =
    std::function<void(TdnHook* Sender, TMouseButtons AdnButton, std::int32_t AState, bool& ABlocked)>;
using TOnHookAllMouseButton = std::function<void(TdnHook* Sender, TMouseButtons AdnButton,
                                                 std::int32_t AState, std::int16_t AExValue, bool& ABlocked)>;
using TOnHookMouseMove = std::function<void(TdnHook* Sender, std::int32_t X, std::int32_t Y, double Time)>;

// Shows a message box (text, caption). The programs install one that shows a QMessageBox; without
// one the text goes to the log.
using THookMessageHandler = std::function<void(const QString& Text, const QString& Caption)>;

// The unit's table of mouse button texts (seven entries) and its lookup: empty for any other button.
extern const std::array<TMouseButtonString, 7> MouseButtonStrings;
QString GetMouseButtonDescription(TMouseButtons AButton);

// Binds the hook library once per process: AFileName relative to the program folder (or absolute).
// 1 on success (also when it is already bound; each success takes one reference), 0 on failure: a
// library that cannot be loaded shows "dnHook.dll can not be found!" / "Error"; a library without all
// four entry points is released again without a message.
int LoadHookLibrary(const QString& AFileName);
// Drops one reference; the last one disables any hook still installed and unloads the library.
void UnloadHookLibrary();
// State of the process-wide binding (tests and diagnostics).
bool HookLibraryLoaded();
int HookLibraryReferences();

class TdnHook : public QObject {
public:
    // Binds the library (see LoadHookLibrary) and starts the worker thread.
    explicit TdnHook(QObject* AOwner = nullptr);
    // Disables the hooks this component installed, drops its reference to the library (the last one
    // unloads it), ends the worker and frees every list.
    ~TdnHook() override;
    TdnHook(const TdnHook&) = delete;
    TdnHook& operator=(const TdnHook&) = delete;

    // The process-wide message handler of the missing library.
    static void SetShowMessageHandler(THookMessageHandler Handler);

    // True when the library and its four entry points were bound at creation.
    bool DLLLoaded() const { return FDLLLoaded; }

    // Watch lists.
    void StartHookKeyboard();
    void StartHookMouse();
    void StopHookKeyboard();
    void StopHookMouse();
    void AddKeyboardHookObject(std::unique_ptr<TKeyBoardHookDetailObject> AObject);
    void RemoveAllKeyboardHookObject();
    void AddMouseHookObject(std::unique_ptr<TMouseHookDetailObject> AObject);
    void RemoveAllMouseHookObject();

    // Recorders (HookRecorders.cpp).
    void RecordKeyboardSingleKey();
    void RecordKeyboardComboKey();
    void RecordKeyboardMacroKey();
    void RecordKeyboardMacroKeyEx();
    void StopRecordKeyboardSingleKey();
    void StopRecordKeyboardComboKey();
    void StopRecordKeyboardMacroKey();
    void StopRecordKeyboardMacroKeyEx();
    void RecordMouseMacro();
    void StopRecordMouseMacro();

    // Raises the recorder events of the queued items on the main thread (kind 1 keyboard, 0 mouse).
    void ProcessDataEvent();
    // Queues an item for ProcessDataEvent and wakes the worker (any thread).
    void QueueMacroKey(const TMACROKEYHOOK& Entry);
    void QueueMouseMacroKey(const TMOUSEMACROKEY& Entry);

    // The recorded lists (read by the handlers and tests).
    const TMacroKeyList& MacroKeyList() const { return FMacroKeyList; }
    const TMouseMacroKeyList& MouseMacroKeyList() const { return FMouseMacroKeyList; }
    const TCOMBOKEY& ComboKeyInfo() const { return FComboKeyInfo; }
    // Whether the worker thread is still running (tests).
    bool WorkerRunning() const;

    // Events.
    TOnRecordKeyboardSingleKey OnRecordKeyboardSingleKey;
    TOnRecordKeyboardComboKey OnRecordKeyboardComboKey;
    TOnRecordKeyboardComboKey2 OnRecordKeyboardComboKey2;
    TOnRecordKeyboardMacroKey OnRecordKeyboardMacroKey;
    TOnRecordKeyboardMacroKeyEx OnRecordKeyboardMacroKeyEx;
    TOnRecordMouseMacroKey OnRecordMouseMacroKey;
    TOnStopRecordKeyboardMacroKey OnStopRecordKeyboardMacroKey;
    TOnStopRecordMouseMacroKey OnStopRecordMouseMacroKey;
    TOnHookKeyboardKey OnHookKeyboardKey;
    TOnHookKeyboardKey OnHookKeyboardAllKey;
    TOnHookMouseButton OnHookMouseButton;
    TOnHookAllMouseButton OnHookMouseAllButton;
    TOnHookMouseMove OnHookMouseMove;

    // The largest delay a recorder stores, in milliseconds.
    static constexpr std::uint32_t kMaxDelay = 65535;
    // The macro recorder with delays ignores events once its list holds more entries than this.
    static constexpr int kMaxMacroEntries = 500;
    // Two keys closer than this (ms) make one combination.
    static constexpr std::int64_t kComboPairTime = 100;

private:
    // Installing and removing this component's callbacks (Disable, then Enable with this component).
    // A recorder's keyboard callback holds the keyboard (Hold); a watch list's only observes.
    // False when nothing was installed (no library).
    bool InstallKeyboardCallback(TKeyboardHookCallback Callback, bool Hold);
    void InstallMouseCallback(TMouseHookCallback Callback);
    void RemoveKeyboardCallback();
    void RemoveMouseCallback();

    // Callbacks, called by the library with this component as UserData.
    static void KeyboardHookObjectsProc(void* UserData, std::int32_t Code, std::uint32_t Message,
                                        const TKBDLLHOOKSTRUCT* Data, bool* Block);
    static void MouseHookObjectsProc(void* UserData, std::int32_t Code, std::uint32_t Message,
                                     const TMSLLHOOKSTRUCT* Data, bool* Block);
    static void SingleKeyProc(void* UserData, std::int32_t Code, std::uint32_t Message,
                              const TKBDLLHOOKSTRUCT* Data, bool* Block);
    static void ComboKeyProc(void* UserData, std::int32_t Code, std::uint32_t Message,
                             const TKBDLLHOOKSTRUCT* Data, bool* Block);
    static void KeyboardMacroExProc(void* UserData, std::int32_t Code, std::uint32_t Message,
                                    const TKBDLLHOOKSTRUCT* Data, bool* Block);
    static void KeyboardMacroProc(void* UserData, std::int32_t Code, std::uint32_t Message,
                                  const TKBDLLHOOKSTRUCT* Data, bool* Block);
    static void MouseMacroProc(void* UserData, std::int32_t Code, std::uint32_t Message,
                               const TMSLLHOOKSTRUCT* Data, bool* Block);
    // Runs a keyboard recorder's body for one key event on a live component. With OnePressPerHold a
    // key-down of a key already held (the keyboard's auto-repeat) is not the recorder's: it is
    // swallowed or passed as the key's press was.
    static void RunKeyRecorder(void* UserData, const TKBDLLHOOKSTRUCT* Data, bool* Block,
                               void (TdnHook::*Body)(const TKBDLLHOOKSTRUCT&, bool&), bool OnePressPerHold);

    // The bodies, on a live component.
    void DoKeyboardHookObjects(std::int32_t Code, const TKBDLLHOOKSTRUCT& Data, bool& Block);
    void DoMouseHookObjects(std::uint32_t Message, const TMSLLHOOKSTRUCT& Data, bool& Block);
    void DoSingleKey(const TKBDLLHOOKSTRUCT& Data, bool& Block);
    void DoComboKey(const TKBDLLHOOKSTRUCT& Data, bool& Block);
    void DoKeyboardMacroEx(const TKBDLLHOOKSTRUCT& Data, bool& Block);
    void DoKeyboardMacro(const TKBDLLHOOKSTRUCT& Data, bool& Block);
    void DoMouseMacro(std::uint32_t Message, const TMSLLHOOKSTRUCT& Data);

    // Keys held: the modifiers of a combination, and the auto-repeat of the recorders.
    void TrackKeyState(const TKBDLLHOOKSTRUCT& Data);
    bool KeyHeld(int VirtualKey) const;
    // The modifier keys held now (virtual key and extended flag), in a fixed order.
    std::vector<std::pair<std::uint32_t, std::int32_t>> HeldModifierKeys() const;
    // A macro recorder's start: the modifiers held begin the macro as pressed (HookRecorders.cpp).
    void BeginWithHeldModifiers(const std::function<bool()>& Assigned,
                                const std::function<void(std::uint32_t, std::int32_t)>& Raise);
    // A key-down of the very key (extended flag included) already held: the keyboard's auto-repeat.
    bool RepeatOfHeldKey(const TKBDLLHOOKSTRUCT& Data) const;

    void ClearMacroKeyList();
    void ClearMouseMacroKeyList();
    void AppendMacroKey(const TMACROKEYHOOK& Entry);
    void AppendMouseMacroKey(const TMOUSEMACROKEY& Entry);

    void DataEventWorker();

    bool FDLLLoaded = false;

    TCOMBOKEY FComboKeyInfo;
    QString FComboKeyString;
    std::uint32_t FLastTimeKeyboardMacro = 0;
    std::uint32_t FLastTimeKeyboardCombo = 0;
    std::uint32_t FLastTimeMouseMacro = 0;
    std::uint32_t FTotalMacroTime = 0;
    TKBDLLHOOKSTRUCT FLastMacroKey{};
    std::array<std::uint8_t, 256> FAllKeyState{};
    // Keys held now (seeded from the display server when a keyboard callback is installed), and
    // whether the press of each held key was swallowed.
    std::array<std::uint8_t, 256> FHeldKeys{};
    std::array<std::uint8_t, 256> FHeldBlocked{};

    TMacroKeyList FMacroKeyList;
    TMouseMacroKeyList FMouseMacroKeyList;
    THookObjectList<TKeyBoardHookDetailObject> FKeyboardHookObjectList;
    THookObjectList<TMouseHookDetailObject> FMouseHookObjectList;

    // Expires when the component is destroyed: a callback whose handler destroyed the component
    // must not touch it afterwards.
    std::shared_ptr<int> FLifeToken = std::make_shared<int>(0);

    // Worker: two manual-reset events (stop, data) and the pending recorder items.
    struct TRecordDataItem {
        std::uint8_t Kind = 0; // 1 keyboard entry, 0 mouse entry
        TMACROKEYHOOK MacroKey;
        TMOUSEMACROKEY MouseMacroKey;
    };
    mutable std::mutex FEventLock;
    std::condition_variable FEventSignal;
    bool FGlobalEvent = false;     // stop
    bool FGlobalDataEvent = false; // data
    bool FWorkerEnded = false;
    std::vector<TRecordDataItem> FRecordDataToProcessList; // under FEventLock
    std::thread FIdThreadComponentDataEvent;
};

} // namespace kv
