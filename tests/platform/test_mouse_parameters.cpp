// The desktop mouse parameters: kept in the registry stand-in, applied to the program on its main
// thread, and to an X server's pointer control (a private Xvfb, started and stopped here by its pid).
#include "platform/mouse/FakeMouseParameters.h"
#include "platform/mouse/MouseParameters.h"
#include "platform/mouse/X11PointerControl.h"
#include "support/TestSupport.h"
#include "support/XvfbServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>

using kv::mouse::PointerAcceleration;
using kv::mouse::SystemMouseParameters;
using kv::mouse::X11PointerControl;

namespace {

const kvtest::XvfbServer* g_server = nullptr;

QByteArray serverDisplay() {
    return g_server ? QByteArray::fromStdString(g_server->display()) : QByteArray();
}

} // namespace

TEST(MouseParameters, ValuesAreKeptInTheRegistryAndClamped) {
    kvtest::TempHome home;
    SystemMouseParameters params;
    EXPECT_EQ(params.PointerSpeed(), 10);
    EXPECT_EQ(params.WheelScrollLines(), 3);
    EXPECT_EQ(params.DoubleClickTime(), 500);

    ASSERT_TRUE(params.SetPointerSpeed(15));
    ASSERT_TRUE(params.SetAcceleration({4, 6, 2}));
    ASSERT_TRUE(params.SetWheelScrollLines(7));
    ASSERT_TRUE(params.SetDoubleClickTime(800));
    // Another instance (the next program start) sees them.
    SystemMouseParameters again;
    EXPECT_EQ(again.PointerSpeed(), 15);
    EXPECT_EQ(again.Acceleration(), (PointerAcceleration{4, 6, 2}));
    EXPECT_EQ(again.WheelScrollLines(), 7);
    EXPECT_EQ(again.DoubleClickTime(), 800);
    const QString mouseKey =
        home.configHome() + QStringLiteral("/kvmouse/registry/hkey_current_user/control panel/mouse");
    EXPECT_TRUE(QFileInfo::exists(mouseKey + QStringLiteral("/mousesensitivity.dword")));

    struct Case {
        int speed;
        PointerAcceleration acceleration;
        int lines;
        int time;
        int wantSpeed;
        PointerAcceleration wantAcceleration;
        int wantLines;
        int wantTime;
    };
    const Case cases[] = {
        {0, {-1, -1, -1}, -3, 0, 1, {0, 0, 0}, 0, 500},
        {99, {5000, 7, 9}, 1000, 99999, 20, {1000, 7, 2}, 100, 5000},
        {1, {0, 0, 0}, 1, 1, 1, {0, 0, 0}, 1, 1},
    };
    for (const Case& c : cases) {
        params.SetPointerSpeed(c.speed);
        params.SetAcceleration(c.acceleration);
        params.SetWheelScrollLines(c.lines);
        params.SetDoubleClickTime(c.time);
        EXPECT_EQ(params.PointerSpeed(), c.wantSpeed);
        EXPECT_EQ(params.Acceleration(), c.wantAcceleration);
        EXPECT_EQ(params.WheelScrollLines(), c.wantLines);
        EXPECT_EQ(params.DoubleClickTime(), c.wantTime);
    }
}

TEST(MouseParameters, TheProgramAppliesWheelAndDoubleClickOnItsMainThread) {
    kvtest::TempHome home;
    SystemMouseParameters params;
    std::vector<std::pair<int, int>> applied;
    std::vector<std::thread::id> threads;
    params.SetLocalApplier([&](int lines, int time) {
        applied.emplace_back(lines, time);
        threads.push_back(std::this_thread::get_id());
    });
    // From the main thread: at once.
    params.SetDoubleClickTime(650);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], std::make_pair(3, 650));

    // From a worker: never on the worker, but on the main thread's next turn.
    std::thread worker([&] { params.SetWheelScrollLines(9); });
    worker.join();
    EXPECT_EQ(applied.size(), 1u);
    ASSERT_TRUE(kvtest::waitFor([&] { return applied.size() == 2; }, std::chrono::seconds(5)));
    EXPECT_EQ(applied[1], std::make_pair(9, 650));
    EXPECT_EQ(threads[1], std::this_thread::get_id());

    // Speed and acceleration do not concern the program itself.
    params.SetPointerSpeed(4);
    QCoreApplication::processEvents();
    EXPECT_EQ(applied.size(), 2u);
}

TEST(MouseParameters, SpeedAndAccelerationFoldIntoOnePointerControl) {
    struct Case {
        int speed;
        PointerAcceleration acceleration;
        X11PointerControl want;
    };
    const Case cases[] = {
        {10, {0, 0, 0}, {10, 10, 1}}, // neutral
        {20, {0, 0, 0}, {20, 10, 1}}, // twice as fast
        {5, {7, 0, 1}, {10, 10, 7}},  // half speed, doubled beyond 7 pixels
        {10, {4, 6, 2}, {30, 10, 4}}, // level 2: three times beyond 4 pixels
        {10, {0, 0, 1}, {20, 10, 1}}, // a threshold of 0 acts from the first pixel on
        {-4, {0, 0, 9}, {3, 10, 1}},  // clamped: speed 1, level 2
    };
    for (const Case& c : cases)
        EXPECT_EQ(kv::mouse::pointerControlFor(c.speed, c.acceleration), c.want) << c.speed;
}

TEST(MouseParameters, FakeKeepsValuesAndCalls) {
    kv::mouse::FakeMouseParametersScope scope;
    kv::mouse::MouseParameters& params = kv::mouse::mouseParameters();
    EXPECT_EQ(&params, &scope.fake());
    params.SetPointerSpeed(30);
    std::thread([&] { params.SetWheelScrollLines(5); }).join();
    EXPECT_EQ(params.PointerSpeed(), 20);
    EXPECT_EQ(scope.fake().Calls(),
              QStringList({QStringLiteral("SetPointerSpeed 20"), QStringLiteral("SetWheelScrollLines 5")}));
    EXPECT_NE(scope.fake().CallThreads()[1], std::this_thread::get_id());
}

TEST(MouseParameters, XServerPointerControlIsSetAndReadBack) {
    if (!g_server)
        GTEST_SKIP() << "Xvfb is not available";
    const QByteArray display = serverDisplay();
    ASSERT_TRUE(kv::mouse::x11SetPointerControl(display, {3, 2, 5}));
    EXPECT_EQ(kv::mouse::x11GetPointerControl(display),
              std::optional<X11PointerControl>(X11PointerControl{3, 2, 5}));
    // Values the server would refuse are not sent.
    EXPECT_FALSE(kv::mouse::x11SetPointerControl(display, {0, 2, 5}));
    EXPECT_FALSE(kv::mouse::x11SetPointerControl(display, {3, 40000, 5}));
    EXPECT_EQ(kv::mouse::x11GetPointerControl(display),
              std::optional<X11PointerControl>(X11PointerControl{3, 2, 5}));
    // No such display: nothing happens.
    QString error;
    EXPECT_FALSE(kv::mouse::x11SetPointerControl(":4711", {3, 2, 5}, &error));
    EXPECT_FALSE(error.isEmpty());

    // The system backend on that display, from a worker thread as apply does it.
    kvtest::TempHome home;
    SystemMouseParameters params;
    params.SetX11Display(display);
    std::thread([&] {
        params.SetAcceleration({4, 6, 2});
        params.SetPointerSpeed(15);
    }).join();
    EXPECT_EQ(kv::mouse::x11GetPointerControl(display),
              std::optional<X11PointerControl>(kv::mouse::pointerControlFor(15, {4, 6, 2})));
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    kvtest::XvfbServer server("320x240x24");
    if (server.running())
        g_server = &server;
    return RUN_ALL_TESTS();
}
