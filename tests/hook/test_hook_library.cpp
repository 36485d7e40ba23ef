// The real hook library under the component, in an application without a display server: key and
// mouse events delivered to our window reach the recorders as the hook's records, blocked keys do not
// reach the window, and a component destroyed while recording leaves no filter behind. The keyboard
// grab is the display server's (there is none here): tests/hook/test_hook_xvfb.cpp checks it.

#include "core/KeyTables.h"
#include "core/hook/HookComponent.h"
#include "platform/UserPaths.h"
#include "support/TestSupport.h"

#include "HookWindowTest.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QWheelEvent>
#include <QWindow>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace kv;

namespace {

QString libraryPath() {
    return QDir(kvtest::programDir()).filePath(QString::fromLatin1(kHookLibraryFileName));
}

// The tests' build of the library: the same code, plus HookFilterInstalled.
QString testBuildDir() {
    return QStringLiteral(KV_HOOK_TEST_BUILD_DIR);
}
QString testBuildLibraryPath() {
    return QDir(testBuildDir()).filePath(QString::fromLatin1(kHookLibraryFileName));
}

// Holds the tests' build of the library mapped on its own, to ask it whether its filter is installed.
struct LibraryProbe {
    void* handle = ::dlopen(QFile::encodeName(testBuildLibraryPath()).constData(), RTLD_NOW);
    ~LibraryProbe() {
        if (handle != nullptr)
            ::dlclose(handle);
    }
    int filterInstalled() const {
        auto fn = reinterpret_cast<int (*)()>(::dlsym(handle, "HookFilterInstalled"));
        return fn != nullptr ? fn() : -1;
    }
};

bool libraryMapped() {
    void* h = ::dlopen(QFile::encodeName(libraryPath()).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr)
        return false;
    ::dlclose(h);
    return true;
}

struct Key {
    std::int32_t vk;
    std::uint32_t scan;
    std::int32_t state;
    std::int32_t ext;
    bool operator==(const Key&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Key& k) {
    return os << "{vk 0x" << std::hex << k.vk << " scan 0x" << k.scan << std::dec << " state " << k.state
              << " ext " << k.ext << "}";
}

class HookLibraryTest : public kvtest::HookWindowTest {
protected:
    HookLibraryTest() : HookWindowTest(200, std::chrono::seconds(5)) {}

    // A key event as the window system delivers it: to the top-level window, with the xkb key code.
    void sendKey(QEvent::Type type, int qtKey, int linuxCode, const QString& text = QString(),
                 bool repeat = false, ulong time = 0) {
        QKeyEvent ev(type, qtKey, Qt::NoModifier, static_cast<quint32>(linuxCode + 8), 0, 0, text, repeat);
        ev.setTimestamp(time);
        QCoreApplication::sendEvent(window->windowHandle(), &ev);
    }
    void sendMouse(QEvent::Type type, Qt::MouseButton button, QPointF pos, ulong time) {
        QMouseEvent ev(type, pos, window->mapToGlobal(pos), button,
                       type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        ev.setTimestamp(time);
        QCoreApplication::sendEvent(window->windowHandle(), &ev);
    }
    // Records every key the single-key recorder reports into `keys`.
    void recordSingleKeys(std::vector<Key>& keys) {
        hook->OnRecordKeyboardSingleKey = [&keys](TdnHook*, std::int32_t k, std::uint32_t sc, std::int32_t st,
                                                  std::int32_t ext, const QString&, bool&) {
            keys.push_back({k, sc, st, ext});
        };
        hook->RecordKeyboardSingleKey();
    }
};

TEST_F(HookLibraryTest, KeysArriveAsVirtualKeysWithTheExtendedFlag) {
    std::vector<Key> keys;
    recordSingleKeys(keys);

    sendKey(QEvent::KeyPress, Qt::Key_A, 30, QStringLiteral("a"));
    sendKey(QEvent::KeyRelease, Qt::Key_A, 30, QStringLiteral("a"));
    sendKey(QEvent::KeyPress, Qt::Key_Control, 97);
    sendKey(QEvent::KeyPress, Qt::Key_Enter, 96);
    sendKey(QEvent::KeyPress, Qt::Key_Return, 28);
    sendKey(QEvent::KeyPress, Qt::Key_Up, 103);
    sendKey(QEvent::KeyPress, Qt::Key_1, 79);   // keypad 1, Num Lock on
    sendKey(QEvent::KeyPress, Qt::Key_End, 79); // keypad 1, Num Lock off
    sendKey(QEvent::KeyPress, Qt::Key_Pause, 119);
    sendKey(QEvent::KeyPress, Qt::Key_A, -8); // no native code: not a key of the hook

    const std::vector<Key> expected = {
        {VK_A, 0x1E, 1, 0},       {VK_A, 0x1E, 0, 0},      {VK_RCONTROL, 0x1D, 1, 1},
        {VK_RETURN, 0x1C, 1, 1},  {VK_RETURN, 0x1C, 1, 0}, {VK_UP, 0x48, 1, 1},
        {VK_NUMPAD1, 0x4F, 1, 0}, {VK_END, 0x4F, 1, 0},    {VK_PAUSE, 0x45, 1, 0},
    };
    EXPECT_EQ(keys, expected);
    hook->StopRecordKeyboardSingleKey();
}

// A held key: the repeats arrive as release and press pairs of the same time, which Qt marks as
// auto-repeat only sometimes. Without the display server's detectable auto-repeat (none here) a
// release waits for the next key event or a moment: a press of the same key at the same time makes
// both auto-repeat. Every recorder sees one press and one release of the hold.
TEST_F(HookLibraryTest, AHeldKeyIsOnePressAndOneReleaseAndBlockedKeysDoNotReachTheWindow) {
    std::vector<Key> keys;
    recordSingleKeys(keys);
    const QString a = QStringLiteral("a");
    const auto holdA = [&](ulong from) {
        sendKey(QEvent::KeyPress, Qt::Key_A, 30, a, false, from);
        sendKey(QEvent::KeyRelease, Qt::Key_A, 30, a, true, from + 500); // marked by Qt
        sendKey(QEvent::KeyPress, Qt::Key_A, 30, a, true, from + 500);
        sendKey(QEvent::KeyRelease, Qt::Key_A, 30, a, false, from + 530); // not marked
        sendKey(QEvent::KeyPress, Qt::Key_A, 30, a, false, from + 530);
        sendKey(QEvent::KeyRelease, Qt::Key_A, 30, a, false, from + 570);
        sendKey(QEvent::KeyPress, Qt::Key_A, 30, a, false, from + 570);
        sendKey(QEvent::KeyRelease, Qt::Key_A, 30, a, false, from + 600); // let go
    };
    holdA(1000);
    const std::vector<Key> expected = {{VK_A, 0x1E, 1, 0}, {VK_A, 0x1E, 0, 0}};
    ASSERT_TRUE(kvtest::waitFor([&] { return keys.size() >= 2; }, std::chrono::seconds(5)));
    kvtest::waitFor([] { return false; }, std::chrono::milliseconds(60));
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(window->text(), QStringLiteral("aaaa")) << "the single-key recorder lets keys through";

    // The macro recorder swallows what it records, and makes one down, one delay and one up of it.
    window->clear();
    std::vector<std::uint32_t> totals;
    hook->OnRecordKeyboardMacroKeyEx = [&](TdnHook*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                           double, std::uint32_t total, const QString&, const QString&,
                                           const TMacroKeyList&) { totals.push_back(total); };
    hook->RecordKeyboardMacroKeyEx();
    holdA(2000);
    ASSERT_TRUE(kvtest::waitFor([&] { return totals.size() >= 2; }, std::chrono::seconds(5)));
    EXPECT_TRUE(window->text().isEmpty());
    EXPECT_EQ(totals, (std::vector<std::uint32_t>{0, 600}));
    ASSERT_EQ(hook->MacroKeyList().Count(), 3);
    EXPECT_EQ(hook->MacroKeyList().Objects(1)->FMacroKey.nKeyValue, 600);

    // Two different keys at the same time are two keys.
    hook->StopRecordKeyboardMacroKeyEx();
    keys.clear();
    recordSingleKeys(keys);
    sendKey(QEvent::KeyPress, Qt::Key_A, 30, a, false, 3000);
    sendKey(QEvent::KeyRelease, Qt::Key_A, 30, a, false, 3100);
    sendKey(QEvent::KeyPress, Qt::Key_B, 48, QStringLiteral("b"), false, 3100);
    EXPECT_EQ(keys,
              (std::vector<Key>{{VK_A, 0x1E, 1, 0}, {VK_A, 0x1E, 0, 0}, {std::int32_t{'B'}, 0x30, 1, 0}}));

    hook->StopRecordKeyboardSingleKey();
    window->clear();
    sendKey(QEvent::KeyPress, Qt::Key_B, 48, QStringLiteral("b"));
    EXPECT_EQ(window->text(), QStringLiteral("b")) << "after the stop keys reach the window again";
}

TEST_F(HookLibraryTest, MouseButtonsAndTheWheelReachTheMouseRecorder) {
    std::vector<std::pair<TMouseButtons, std::int32_t>> buttons;
    hook->OnRecordMouseMacroKey = [&](TdnHook*, std::int32_t type, TMouseButtons b, std::int32_t st,
                                      std::uint16_t, std::uint16_t, double, const QString&, const QString&,
                                      const TMouseMacroKeyList&) {
        if (type == 1)
            buttons.emplace_back(b, st);
    };
    hook->RecordMouseMacro();
    const QPointF at(5, 5);
    sendMouse(QEvent::MouseButtonPress, Qt::LeftButton, at, 100);
    sendMouse(QEvent::MouseButtonRelease, Qt::LeftButton, at, 150);
    sendMouse(QEvent::MouseButtonPress, Qt::LeftButton, at, 200);
    sendMouse(QEvent::MouseButtonDblClick, Qt::LeftButton, at, 200); // the same press: not a second one
    sendMouse(QEvent::MouseButtonRelease, Qt::LeftButton, at, 250);
    sendMouse(QEvent::MouseButtonPress, Qt::BackButton, at, 300);
    sendMouse(QEvent::MouseButtonRelease, Qt::ForwardButton, at, 350);
    sendMouse(QEvent::MouseMove, Qt::NoButton, QPointF(7, 7), 360);
    QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    wheel.setTimestamp(400);
    QCoreApplication::sendEvent(window->windowHandle(), &wheel);
    hook->StopRecordMouseMacro();

    const std::vector<std::pair<TMouseButtons, std::int32_t>> expected = {
        {LCLICK, 1}, {LCLICK, 0}, {LCLICK, 1}, {LCLICK, 0}, {XCLICK4, 1}, {XCLICK5, 0}, {WHEELDOWN, 1}};
    EXPECT_EQ(buttons, expected);
    const TMouseMacroKeyList& list = hook->MouseMacroKeyList();
    ASSERT_GT(list.Count(), 0);
    const TMOUSEMACROKEY& last = list.Objects(list.Count() - 1)->FMOUSEMacroKey;
    const QPoint global = window->mapToGlobal(at.toPoint());
    EXPECT_EQ(last.X, static_cast<std::uint16_t>(global.x()));
    EXPECT_EQ(last.Y, static_cast<std::uint16_t>(global.y()));
}

TEST_F(HookLibraryTest, DestroyingTheComponentWhileRecordingLeavesNoFilterAndNoGrab) {
    // The component over the tests' build, which can tell whether its filter is installed.
    hook.reset();
    ASSERT_FALSE(libraryMapped());
    kv::paths::setProgramDirOverride(testBuildDir());
    hook = std::make_unique<TdnHook>();
    ASSERT_TRUE(hook->DLLLoaded());
    LibraryProbe probe;
    ASSERT_NE(probe.handle, nullptr);
    ASSERT_EQ(probe.filterInstalled(), 0);
    int events = 0;
    hook->OnRecordKeyboardMacroKeyEx = [&](TdnHook*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                           double, std::uint32_t, const QString&, const QString&,
                                           const TMacroKeyList&) { ++events; };
    hook->RecordKeyboardMacroKeyEx();
    hook->RecordMouseMacro();
    EXPECT_EQ(probe.filterInstalled(), 1);
    sendKey(QEvent::KeyPress, Qt::Key_A, 30, QStringLiteral("a"));
    EXPECT_EQ(events, 1);

    hook.reset();
    EXPECT_EQ(probe.filterInstalled(), 0);
    sendKey(QEvent::KeyRelease, Qt::Key_A, 30, QStringLiteral("a"));
    sendMouse(QEvent::MouseButtonPress, Qt::LeftButton, QPointF(1, 1), 10);
    EXPECT_EQ(events, 1);
    EXPECT_FALSE(HookLibraryLoaded());
}

TEST_F(HookLibraryTest, AHandlerThatEndsTheComponentInsideTheCallback) {
    int events = 0;
    recordWithAHandlerThatEndsTheComponent(events);
    sendKey(QEvent::KeyPress, Qt::Key_A, 30, QStringLiteral("a"));
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(window->text().isEmpty()) << "the handler's block holds";
    EXPECT_TRUE(kvtest::waitFor([] { return !libraryMapped(); }, std::chrono::seconds(5)));
    sendKey(QEvent::KeyRelease, Qt::Key_A, 30, QStringLiteral("a"));
    sendKey(QEvent::KeyPress, Qt::Key_B, 48, QStringLiteral("b"));
    EXPECT_EQ(events, 1);
    EXPECT_EQ(window->text(), QStringLiteral("b"));
}

TEST_F(HookLibraryTest, TheLastComponentUnmapsTheLibrary) {
    hook->RecordKeyboardSingleKey();
    EXPECT_TRUE(libraryMapped());
    hook.reset();
    EXPECT_FALSE(libraryMapped());
    // A new component binds it again.
    hook = std::make_unique<TdnHook>();
    EXPECT_TRUE(hook->DLLLoaded());
    EXPECT_TRUE(libraryMapped());
}

// The names a library defines in its dynamic symbol table, as a packager lists them.
QStringList exportedNames(const QString& library) {
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), library});
    if (!nm.waitForFinished(30000) || nm.exitCode() != 0)
        return {QStringLiteral("nm failed: ") + QString::fromLocal8Bit(nm.readAllStandardError())};
    QStringList names;
    for (const QString& line : QString::fromLocal8Bit(nm.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!fields.isEmpty())
            names.append(fields.last());
    }
    names.sort();
    return names;
}

// The shipped library exports its entry points and nothing else: no test aid.
TEST(HookLibraryExports, TheShippedLibraryExportsOnlyItsEntryPoints) {
    QStringList expected = {
        QString::fromLatin1(kEnableKeyboardHookName),  QString::fromLatin1(kDisableKeyboardHookName),
        QString::fromLatin1(kEnableMouseHookName),     QString::fromLatin1(kDisableMouseHookName),
        QString::fromLatin1(kSetKeyboardHookHoldName), QString::fromLatin1(kGetHookKeyboardStateName)};
    expected.sort();
    EXPECT_EQ(exportedNames(libraryPath()).join(QLatin1Char(' ')).toStdString(),
              expected.join(QLatin1Char(' ')).toStdString());
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    kvtest::TempHome home;
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
