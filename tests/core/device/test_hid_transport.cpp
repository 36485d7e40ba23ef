// The HID transport's device search over the in-process emulated mice: the hardware-ID filter and the
// configured list, feature reports to every matching device and the status they give, collections
// that do not come first, oversize requests, and devices that vanish in the middle of a call. Over the
// hidraw backend and a sysfs fixture: a mouse whose device node the system refuses.

#include "HidTestBackends.h"
#include "support/HidrawFixture.h"
#include "support/TestSupport.h"

#include "core/device/HidTransport.h"
#include "platform/hid/hidraw/HidrawBackend.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace kv;
namespace st = kv::hid::status;
using Bytes = std::vector<std::uint8_t>;

namespace {

using Ids = std::vector<std::string>;

const Ids kMouseIds = {"HID\\VID_7A4B&PID_0101&REV_0100", "HID\\VID_7A4B&PID_0101",
                       "HID\\VID_7A4B&UP:FFA0_U:0001", "HID_DEVICE_UP:FFA0_U:0001", "HID_DEVICE"};

// ---------------------------------------------------------------------------------------------------
// The filter rules

struct FilterCase {
    const char* what;
    QStringList list;
    QString id;
    bool read;    // HidFindAndReadDevice
    bool feature; // feature calls, IsDeviceExist, HidFindAndWriteDevice
    bool byHid;   // HidFindAndWriteDeviceBYHID
};

TEST(HidFilter, Table) {
    const QStringList listed{QStringLiteral("HID\\VID_1111&PID_2222"),
                             QStringLiteral("hid\\vid_7a4b&pid_0101")};
    const QStringList other{QStringLiteral("HID\\VID_1111&PID_2222")};
    const QStringList prefixOnly{QStringLiteral("HID\\VID_7A4B")};
    const QString mine = QStringLiteral("HID\\VID_7A4B&PID_0101&REV_0100");
    const QString foreign = QStringLiteral("HID\\VID_9999&PID_0001");
    const FilterCase cases[] = {
        {"empty list, *", {}, QStringLiteral("*"), true, true, true},
        {"empty list, empty id", {}, QString(), true, true, true},
        {"empty list, own id", {}, mine, true, true, true},
        // With an empty list, the reader search takes every device even for a foreign id.
        {"empty list, foreign id", {}, foreign, true, false, false},
        {"listed (other case), *", listed, QStringLiteral("*"), true, true, true},
        // The reader search treats only "*" as "ask the list"; an empty id is an id like any other.
        {"listed, empty id", listed, QString(), false, true, true},
        {"not listed, *", other, QStringLiteral("*"), false, false, true},
        {"not listed, empty id", other, QString(), false, false, true},
        {"only a prefix listed, *", prefixOnly, QStringLiteral("*"), false, false, true},
        // An explicit id is compared with the device's IDs; the list is not consulted.
        {"not listed, own id", other, mine, true, true, true},
        {"not listed, own id in other case", other, mine.toLower(), true, true, true},
        {"listed, foreign id", listed, foreign, false, false, false},
        {"listed, prefix of own id", listed, QStringLiteral("HID\\VID_7A4B&PID_01"), false, false, false},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TdnHIDData::passesReadFilter(c.list, c.id, kMouseIds), c.read);
        EXPECT_EQ(TdnHIDData::passesFeatureFilter(c.list, c.id, kMouseIds), c.feature);
        EXPECT_EQ(TdnHIDData::passesByHidFilter(c.id, kMouseIds), c.byHid);
    }
}

// ---------------------------------------------------------------------------------------------------
// The configured list

struct ListCase {
    const char* what;
    const char* ini; // nullptr: no file
    QStringList expected;
};

TEST(HidDeviceList, ReadUpToTheFirstEmptyValue) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray many = "[IncludeHIDDeviceList]\n";
    QStringList hundredAndOne;
    for (int n = 1; n <= 102; ++n) {
        many += "id" + QByteArray::number(n) + "=DEV" + QByteArray::number(n) + "\n";
        if (n <= 101)
            hundredAndOne << QStringLiteral("DEV%1").arg(n);
    }
    const ListCase cases[] = {
        {"no file", nullptr, {}},
        {"no section", "[options]\nid1=HID\\VID_1\n", {}},
        {"empty section", "[IncludeHIDDeviceList]\n", {}},
        {"empty id1", "[IncludeHIDDeviceList]\nid1=\nid2=HID\\VID_2\n", {}},
        {"id3 missing, id4 set", "[IncludeHIDDeviceList]\nid1=A\nid2=B\nid4=D\n", {"A", "B"}},
        {"id3 empty, id4 set", "[IncludeHIDDeviceList]\nid1=A\nid2=B\nid3=\nid4=D\n", {"A", "B"}},
        {"key case, section case",
         "[includehiddevicelist]\nID1=HID\\VID_7A4B&PID_0101\n",
         {"HID\\VID_7A4B&PID_0101"}},
        {"101 keys at most", many.constData(), hundredAndOne},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("config-%1.ini").arg(&c - cases));
        if (c.ini) {
            ASSERT_TRUE(kvtest::writeFile(path, QByteArray(c.ini)));
        }
        EXPECT_EQ(TdnHIDData::ReadHIDDeviceList(path), c.expected);
        TdnHIDData transport(path, nullptr);
        EXPECT_EQ(transport.GetHIDDeviceList(), c.expected);
    }
}

// ---------------------------------------------------------------------------------------------------
// Searches over emulated devices

class HidTransportTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    sim::InProcessBackend backend;

    sim::DeviceServer& addMouse(const char* name, std::uint16_t pid,
                                sim::FirmwareModel::Layout layout = sim::FirmwareModel::Layout::VendorOnly) {
        sim::DeviceIdentity id;
        id.name = name;
        id.productId = pid;
        return backend.addDevice(id, layout);
    }

    // A transport with the given config.ini content (nullptr: no file) over `b`.
    std::unique_ptr<TdnHIDData> transport(const char* ini = nullptr, hid::HidBackend* b = nullptr) {
        const QString path = dir.filePath(QStringLiteral("config.ini"));
        QFile::remove(path);
        if (ini) {
            EXPECT_TRUE(kvtest::writeFile(path, QByteArray(ini)));
        }
        auto t = std::make_unique<TdnHIDData>(path, nullptr);
        t->setBackend(b ? b : &backend);
        return t;
    }
};

TEST_F(HidTransportTest, TwoDevicesBothWrittenAndAFailureOnEitherCounts) {
    sim::DeviceServer& a = addMouse("a", 0x0101);
    sim::DeviceServer& b = addMouse("b", 0x0102);
    auto hid = transport();
    auto p = kvtest::vendorRequest();

    kvtest::memoryWrite(*p, 0x100, {1, 2, 3, 4});
    EXPECT_EQ(hid->HidFindAndSetFeatureReport(*p), st::Success);
    EXPECT_EQ(kvtest::deviceMemory(a, 0x100, 4), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(kvtest::deviceMemory(b, 0x100, 4), (Bytes{1, 2, 3, 4}));
    EXPECT_TRUE(hid->IsDeviceExist(*p));

    // A failure on either device is the call's failure (the first one met); the other device still
    // receives the report.
    kvtest::memoryWrite(*p, 0x200, {9});
    b.withModel([](sim::FirmwareModel& m) { m.failNextFeatureCalls(1, st::GenFailure); });
    EXPECT_EQ(hid->HidFindAndSetFeatureReport(*p), st::GenFailure);
    EXPECT_EQ(kvtest::deviceMemory(a, 0x200, 1), Bytes{9});
    a.withModel([](sim::FirmwareModel& m) { m.failNextFeatureCalls(1, st::GenFailure); });
    kvtest::memoryWrite(*p, 0x201, {7});
    EXPECT_EQ(hid->HidFindAndSetFeatureReport(*p), st::GenFailure);
    EXPECT_EQ(kvtest::deviceMemory(a, 0x201, 1), Bytes{0});
    EXPECT_EQ(kvtest::deviceMemory(b, 0x201, 1), Bytes{7});
    a.withModel([](sim::FirmwareModel& m) { m.failNextFeatureCalls(1, st::NotReady); });
    b.withModel([](sim::FirmwareModel& m) { m.failNextFeatureCalls(1, st::GenFailure); });
    EXPECT_EQ(hid->HidFindAndSetFeatureReport(*p), st::NotReady);

    // A read: the request goes to both, the reply of the last one stays in the record.
    a.withModel([](sim::FirmwareModel& m) {
        const std::uint8_t r[16] = {2, 2, 0x00, 0x03, 2, 0, 0xFA, 0xFA, 0xAA, 0xAA};
        m.setFeature(r, sizeof r);
    });
    b.withModel([](sim::FirmwareModel& m) {
        const std::uint8_t r[16] = {2, 2, 0x00, 0x03, 2, 0, 0xFA, 0xFA, 0xBB, 0xBB};
        m.setFeature(r, sizeof r);
    });
    kvtest::memoryReadRequest(*p, 0x300, 2);
    ASSERT_EQ(hid->HidFindAndSetFeatureReport(*p), st::Success);
    p->Data = THidReallyData{};
    p->Data.ReportID = 2;
    p->Data.DATASIZE = 16;
    ASSERT_EQ(hid->HidFindAndGetFeatureReport(*p), st::Success);
    EXPECT_EQ(p->Data.ReportID, 2);
    EXPECT_EQ(p->Data.DATAReally[0], 3); // the command echoed
    EXPECT_EQ(p->Data.DATAReally[7], 0xBB);
    EXPECT_EQ(p->Data.DATAReally[8], 0xBB);
    EXPECT_EQ(p->Data.DATAReally[15], 0); // nothing written beyond DATASIZE

    // A read that fails on the first device fails, and the record keeps what it held.
    p->Data.DATAReally[7] = 0x11;
    a.withModel([](sim::FirmwareModel& m) { m.failNextFeatureCalls(1, st::NotReady); });
    EXPECT_EQ(hid->HidFindAndGetFeatureReport(*p), st::NotReady);
    EXPECT_EQ(p->Data.DATAReally[7], 0x11);
}

TEST_F(HidTransportTest, FailedGetLeavesTheRecordAndGivesTheDeviceStatus) {
    sim::DeviceServer& a = addMouse("a", 0x0101);
    auto hid = transport();
    auto p = kvtest::vendorRequest();
    p->Data.ReportID = 2;
    p->Data.DATASIZE = 16;
    p->Data.DATAReally[0] = 0x5A;
    p->Data.DATAReally[20] = 0x77;
    a.withModel([](sim::FirmwareModel& m) { m.failNextFeatureCalls(1, st::NotReady); });
    EXPECT_EQ(hid->HidFindAndGetFeatureReport(*p), st::NotReady);
    EXPECT_EQ(p->Data.ReportID, 2);
    EXPECT_EQ(p->Data.DATAReally[0], 0x5A);
    EXPECT_EQ(p->Data.DATAReally[20], 0x77);
}

TEST_F(HidTransportTest, ConfiguredListAndExplicitIdDecide) {
    addMouse("a", 0x0101);
    const char* listsA = "[IncludeHIDDeviceList]\nid1=hid\\vid_7a4b&pid_0101\n";
    const char* listsOther = "[IncludeHIDDeviceList]\nid1=HID\\VID_7A4B&PID_0999\n";
    auto p = kvtest::vendorRequest();
    kvtest::memoryWrite(*p, 0x10, {1});

    EXPECT_TRUE(transport(listsA)->IsDeviceExist(*p));
    EXPECT_EQ(transport(listsA)->HidFindAndSetFeatureReport(*p), st::Success);
    EXPECT_FALSE(transport(listsOther)->IsDeviceExist(*p));
    EXPECT_EQ(transport(listsOther)->HidFindAndSetFeatureReport(*p), st::NotFound);

    p->DeviceID = QStringLiteral("HID\\VID_7A4B&PID_0101&REV_0100");
    EXPECT_TRUE(transport(listsOther)->IsDeviceExist(*p));
    p->DeviceID = QStringLiteral("HID\\VID_7A4B&PID_0999");
    EXPECT_FALSE(transport()->IsDeviceExist(*p));
    EXPECT_FALSE(transport()->HidFindAndWriteDeviceBYHID(*p));

    // Another collection is not looked at, whatever the filter says.
    auto other = kvtest::vendorRequest();
    other->UsageAndPage = USAGE_AND_PAGE{0x0002, 0x0001};
    EXPECT_FALSE(transport()->IsDeviceExist(*other));
}

TEST_F(HidTransportTest, MatchingCollectionSecondOnTheDevice) {
    sim::DeviceServer& m = addMouse("combo", 0x0101, sim::FirmwareModel::Layout::MouseThenVendor);
    const auto all = backend.enumerate();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].usagePage, 0x0001);
    auto hid = transport();
    auto p = kvtest::vendorRequest();
    kvtest::memoryWrite(*p, 0x40, {0x11, 0x22});
    EXPECT_EQ(hid->HidFindAndSetFeatureReport(*p), st::Success);
    EXPECT_EQ(kvtest::deviceMemory(m, 0x40, 2), (Bytes{0x11, 0x22}));
    EXPECT_TRUE(hid->IsDeviceExist(*p));
    // The filter sees the collection's own IDs (&Col02).
    p->DeviceID = QStringLiteral("HID\\VID_7A4B&PID_0101&REV_0100&Col02");
    EXPECT_TRUE(hid->IsDeviceExist(*p));
    p->DeviceID = QStringLiteral("HID\\VID_7A4B&PID_0101&REV_0100&Col01");
    EXPECT_FALSE(hid->IsDeviceExist(*p));
}

TEST_F(HidTransportTest, OversizeFeatureRequestIsSkipped) {
    sim::DeviceServer& a = addMouse("a", 0x0101);
    auto hid = transport();
    auto p = kvtest::vendorRequest();
    const std::size_t before = kvtest::featureCallsLogged(a);
    p->Data.ReportID = 6;
    p->Data.DATASIZE = 4097; // the longest feature report is 4,096 bytes with its ID
    EXPECT_EQ(hid->HidFindAndSetFeatureReport(*p), st::NotFound);
    EXPECT_EQ(hid->HidFindAndGetFeatureReport(*p), st::NotFound);
    p->Data.DATASIZE = 65535;
    EXPECT_EQ(hid->HidFindAndSetFeatureReport(*p), st::NotFound);
    EXPECT_EQ(kvtest::featureCallsLogged(a), before); // nothing reached the device

    // The largest report that fits goes out.
    p->Data.DATASIZE = 4096;
    EXPECT_EQ(hid->HidFindAndSetFeatureReport(*p), st::Success);
    EXPECT_EQ(kvtest::featureCallsLogged(a), before + 1);
}

TEST_F(HidTransportTest, NoDeviceGivesNotFoundAndFalse) {
    auto hid = transport();
    auto p = kvtest::vendorRequest();
    kvtest::memoryWrite(*p, 0x10, {1});
    EXPECT_EQ(hid->HidFindAndSetFeatureReport(*p), st::NotFound);
    EXPECT_EQ(hid->HidFindAndGetFeatureReport(*p), st::NotFound);
    EXPECT_FALSE(hid->IsDeviceExist(*p));
    EXPECT_FALSE(hid->HidFindAndWriteDevice(*p));
    EXPECT_FALSE(hid->HidFindAndWriteDeviceBYHID(*p));
    hid->HidFindAndReadDevice(kMouseVendorCollection, QStringLiteral("*"));
    EXPECT_EQ(hid->runningReaderCount(), 0);
}

TEST_F(HidTransportTest, OutputReportsNeedRoom) {
    addMouse("a", 0x0101);
    auto hid = transport();
    auto p = kvtest::vendorRequest();
    // The mouse's vendor collection has no output report: nothing fits.
    p->Data.ReportID = 2;
    p->Data.DATASIZE = 1;
    EXPECT_FALSE(hid->HidFindAndWriteDevice(*p));
    EXPECT_FALSE(hid->HidFindAndWriteDeviceBYHID(*p));
}

TEST_F(HidTransportTest, DeviceVanishingBeforeOpenIsSkipped) {
    addMouse("a", 0x0101);
    sim::DeviceServer& b = addMouse("b", 0x0102);
    kvtest::HookedBackend hooked(backend);
    // Device a goes between the enumeration and its open.
    hooked.beforeOpen = [&](const std::string& path) {
        if (path.rfind("inproc:a#", 0) == 0)
            backend.unplug(0);
    };
    auto hid = transport(nullptr, &hooked);
    auto p = kvtest::vendorRequest();
    kvtest::memoryWrite(*p, 0x20, {5});
    EXPECT_EQ(hid->HidFindAndSetFeatureReport(*p), st::Success);
    EXPECT_EQ(kvtest::deviceMemory(b, 0x20, 1), Bytes{5});

    // With the only device gone before its open: nothing found.
    backend.plug(0);
    backend.unplug(1);
    EXPECT_EQ(hid->HidFindAndSetFeatureReport(*p), st::NotFound);
    EXPECT_FALSE(hid->IsDeviceExist(*p));
    backend.plug(0);
    hid->HidFindAndReadDevice(kMouseVendorCollection, QStringLiteral("*"));
    EXPECT_EQ(hid->runningReaderCount(), 0);
}

TEST_F(HidTransportTest, DeviceVanishingDuringAFeatureCall) {
    addMouse("a", 0x0101);
    kvtest::HookedBackend hooked(backend);
    hooked.beforeFeatureCall = [&] { backend.unplug(0); };
    auto hid = transport(nullptr, &hooked);
    auto p = kvtest::vendorRequest();
    kvtest::memoryWrite(*p, 0x20, {5});
    p->Data.DATAReally[30] = 0x42;
    EXPECT_EQ(hid->HidFindAndSetFeatureReport(*p), st::DeviceNotConnected);

    backend.plug(0);
    kvtest::memoryReadRequest(*p, 0x20, 1);
    p->Data.DATAReally[30] = 0x42;
    EXPECT_EQ(hid->HidFindAndGetFeatureReport(*p), st::DeviceNotConnected);
    EXPECT_EQ(p->Data.DATAReally[0], 3); // the record as it was
    EXPECT_EQ(p->Data.DATAReally[30], 0x42);
}

// A held group: a mouse of the group that is no longer there fails every feature call, also when the
// other mouse took it; released, the call is judged by the mice there.
TEST_F(HidTransportTest, AMouseOfTheHeldGroupThatWentAwayFailsTheCall) {
    addMouse("a", 0x0101);
    sim::DeviceServer& b = addMouse("b", 0x0102);
    auto hid = transport();
    auto p = kvtest::vendorRequest();
    hid->HoldDeviceGroup(*p);
    kvtest::memoryWrite(*p, 0x20, {5});
    EXPECT_EQ(hid->HidFindAndSetFeatureReport(*p), st::Success);

    backend.unplug(0);
    kvtest::memoryWrite(*p, 0x21, {6});
    EXPECT_EQ(hid->HidFindAndSetFeatureReport(*p), st::DeviceNotConnected);
    EXPECT_EQ(kvtest::deviceMemory(b, 0x21, 1), Bytes{6});
    kvtest::memoryReadRequest(*p, 0x20, 1);
    ASSERT_EQ(hid->HidFindAndSetFeatureReport(*p), st::DeviceNotConnected);
    p->Data = THidReallyData{};
    p->Data.ReportID = 2;
    p->Data.DATASIZE = 16;
    EXPECT_EQ(hid->HidFindAndGetFeatureReport(*p), st::DeviceNotConnected);

    hid->ReleaseDeviceGroup();
    kvtest::memoryWrite(*p, 0x22, {7});
    EXPECT_EQ(hid->HidFindAndSetFeatureReport(*p), st::Success);
    EXPECT_EQ(kvtest::deviceMemory(b, 0x22, 1), Bytes{7});
}

TEST_F(HidTransportTest, AccessorsKeepWhatTheyAreGiven) {
    auto hid = transport();
    EXPECT_FALSE(hid->FastOnData());
    hid->SetUsageAndPage(kMouseVendorCollection);
    EXPECT_EQ(hid->GetUsageAndPage().UsagePage, 0xFFA0);
    EXPECT_EQ(hid->GetUsageAndPage().Usage, 1);
    hid->setDeviceID(QStringLiteral("HID\\VID_1"));
    EXPECT_EQ(hid->DeviceID(), QStringLiteral("HID\\VID_1"));
    hid->HidStopRead(); // with no reader: nothing to do
    EXPECT_EQ(hid->runningReaderCount(), 0);
}

// ---------------------------------------------------------------------------------------------------
// A mouse that is plugged in but whose device node this user may not open (no udev rule), through the
// real hidraw backend: every call finds no mouse it may use, fails with "access denied" and says which
// node was refused.

TEST(HidTransportPermission, RefusedNodeIsNamedByEveryCallAndGoesOnceAccessIsGranted) {
    kvtest::SysfsFixture fx;
    kvtest::FixtureDevice mouse = kvtest::mouseDevice();
    mouse.nodeMode = 0; // root:root 0600 without a rule; here nobody's
    ASSERT_TRUE(fx.add(mouse));
    ASSERT_TRUE(fx.add(kvtest::keyboardDevice())); // openable, but no vendor collection
    auto backend = hid::createHidrawBackend(fx.sysfs(), fx.dev());
    TdnHIDData hid(QString(), nullptr);
    hid.setBackend(backend.get());
    const std::vector<TdnHIDInaccessibleDevice> refused = {
        {QString::fromStdString(fx.node(3)), 0x1D57, 0xFA60}};

    {
        const kvtest::FilePermissionsHold asAUser;
        auto p = kvtest::vendorRequest();
        kvtest::memoryWrite(*p, 0x10, {1});
        EXPECT_FALSE(hid.IsDeviceExist(*p));
        EXPECT_EQ(hid.InaccessibleDevices(), refused);
        // The mouse did not get the call: permission refused.
        EXPECT_EQ(hid.HidFindAndSetFeatureReport(*p), st::AccessDenied);
        EXPECT_EQ(hid.InaccessibleDevices(), refused);
        kvtest::memoryReadRequest(*p, 0x10, 1);
        EXPECT_EQ(hid.HidFindAndGetFeatureReport(*p), st::AccessDenied);
        EXPECT_EQ(hid.InaccessibleDevices(), refused);
        hid.HidFindAndReadDevice(kMouseVendorCollection, QStringLiteral("*"));
        EXPECT_EQ(hid.runningReaderCount(), 0);
        EXPECT_EQ(hid.InaccessibleDevices(), refused);

        // The text a program builds from it: the node, and the numbers a udev rule needs.
        EXPECT_EQ(InaccessibleDevicesText(QStringLiteral("open %1."), QStringLiteral("%1 [%2:%3]"),
                                          hid.InaccessibleDevices()),
                  QStringLiteral("open ") + QString::fromStdString(fx.node(3)) +
                      QStringLiteral(" [1d57:fa60]."));

        // The rule is in place: the same search finds the mouse and nothing is refused.
        ASSERT_EQ(::chmod(fx.node(3).c_str(), 0600), 0);
        EXPECT_TRUE(hid.IsDeviceExist(*p));
        EXPECT_TRUE(hid.InaccessibleDevices().empty());
    }

    // A node that is gone is missing, not refused.
    ASSERT_EQ(::unlink(fx.node(3).c_str()), 0);
    auto p = kvtest::vendorRequest();
    EXPECT_FALSE(hid.IsDeviceExist(*p));
    EXPECT_TRUE(hid.InaccessibleDevices().empty());
}

} // namespace
