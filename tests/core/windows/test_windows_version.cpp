// The Windows-version classifier against simulated systems: every release of its table, the
// service-pack strings of the 9x family, the 5.2 family's metric, architecture and product type, the
// versions it does not know, and the Linux programs' null port.

#include "SimulatedWindows.h"

#include "core/windows/WindowsVersion.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace kv;

namespace {

// The optional values feed the simulated product-type and architecture queries; an empty optional
// stands for a query that yields no answer, as the rows named "query fails" and "no arch query"
// use it.
constexpr std::optional<std::uint8_t> kWorkstation = VER_NT_WORKSTATION;
constexpr std::optional<std::uint8_t> kServer = VER_NT_SERVER;
constexpr std::optional<std::uint8_t> kQueryFails = std::nullopt;
constexpr std::optional<std::uint16_t> kX86 = PROCESSOR_ARCHITECTURE_INTEL;
constexpr std::optional<std::uint16_t> kX64 = PROCESSOR_ARCHITECTURE_AMD64;
constexpr std::optional<std::uint16_t> kIA64 = PROCESSOR_ARCHITECTURE_IA64;
constexpr std::optional<std::uint16_t> kNoArchQuery = std::nullopt;

// One simulated system per row: the platform, major and minor numbers and service-pack string
// handed to SimSystemInfo::set, the metric value, the two query results, and the classifier's
// expected code as a raw number.
struct Case {
    const char* name;
    std::uint32_t platform;
    std::uint32_t major;
    std::uint32_t minor;
    const char16_t* csd;
    int serverR2;
    std::optional<std::uint16_t> arch;
    std::optional<std::uint8_t> product;
    std::uint8_t expected;
};

// In the 9x rows only the minor number and trimmed string decide, and the major is ignored: "95
// any major" (7.9, " A ") still gives 1. Below minor 10, a trimmed "B" or "C" gives 2. From 10 to
// 89, "A" or "B" gives 4. 90 gives 5 and 91 gives 0. For 5.2 the metric wins first: serverR2 1
// gives 14 even on a workstation. Otherwise x64 or IA64 with a workstation product gives 13. Every
// other 5.2 row gives 12, including x86, a missing architecture, a server product or a failing
// product query.
const Case kCases[] = {
    // Windows 95, 98 and Me: the minor version and the trimmed, case-sensitive service-pack string.
    {"95", 1, 4, 0, u"", 0, kX86, kQueryFails, 1},
    {"95 any major", 1, 7, 9, u" A ", 0, kX86, kQueryFails, 1},
    {"95 OSR2 B", 1, 4, 0, u"B", 0, kX86, kQueryFails, 2},
    {"95 OSR2 C blanks", 1, 4, 3, u"  C\t", 0, kX86, kQueryFails, 2},
    {"95 lower-case b", 1, 4, 0, u"b", 0, kX86, kQueryFails, 1},
    {"98", 1, 4, 10, u"", 0, kX86, kQueryFails, 3},
    {"98 C", 1, 4, 10, u"C", 0, kX86, kQueryFails, 3},
    {"98 SE A with blanks", 1, 4, 10, u" A ", 0, kX86, kQueryFails, 4},
    {"98 SE B minor 89", 1, 4, 89, u"B", 0, kX86, kQueryFails, 4},
    {"98 longer string", 1, 4, 10, u"AB", 0, kX86, kQueryFails, 3},
    {"Me", 1, 4, 90, u"B", 0, kX86, kQueryFails, 5},
    {"9x minor above 90", 1, 4, 91, u"", 0, kX86, kQueryFails, 0},
    // NT family.
    {"NT 3.1", 2, 3, 1, u"", 0, kX86, kQueryFails, 6},
    {"NT 3.5", 2, 3, 5, u"", 0, kX86, kQueryFails, 7},
    {"NT 3.51", 2, 3, 51, u"", 0, kX86, kQueryFails, 8},
    {"NT 3.0 unknown", 2, 3, 0, u"", 0, kX86, kQueryFails, 0},
    {"NT 4.0", 2, 4, 0, u"Service Pack 6", 0, kX86, kQueryFails, 9},
    {"NT 4.x", 2, 4, 7, u"", 0, kX86, kQueryFails, 9},
    {"2000", 2, 5, 0, u"", 0, kX86, kQueryFails, 10},
    {"XP", 2, 5, 1, u"Service Pack 3", 0, kX86, kWorkstation, 11},
    {"Server 2003 R2", 2, 5, 2, u"", 1, kX64, kWorkstation, 14},
    {"Server 2003 x86", 2, 5, 2, u"", 0, kX86, kWorkstation, 12},
    {"Server 2003 no arch query", 2, 5, 2, u"", 0, kNoArchQuery, kWorkstation, 12},
    {"XP x64", 2, 5, 2, u"", 0, kX64, kWorkstation, 13},
    {"XP on Itanium", 2, 5, 2, u"", 0, kIA64, kWorkstation, 13},
    {"Server 2003 x64", 2, 5, 2, u"", 0, kX64, kServer, 12},
    {"5.2 x64 product query fails", 2, 5, 2, u"", 0, kX64, kQueryFails, 12},
    {"5.3 unknown", 2, 5, 3, u"", 0, kX86, kWorkstation, 0},
    {"Vista", 2, 6, 0, u"", 0, kX64, kWorkstation, 15},
    {"Server 2008", 2, 6, 0, u"", 0, kX64, kServer, 16},
    {"6.0 product query fails", 2, 6, 0, u"", 0, kX64, kQueryFails, 16},
    {"7", 2, 6, 1, u"", 0, kX64, kWorkstation, 17},
    {"Server 2008 R2", 2, 6, 1, u"", 0, kX64, kServer, 19},
    {"8", 2, 6, 2, u"", 0, kX64, kWorkstation, 18},
    {"Server 2012", 2, 6, 2, u"", 0, kX64, kServer, 20},
    {"8.1 as reported", 2, 6, 3, u"", 0, kX64, kWorkstation, 0},
    {"10 as reported", 2, 10, 0, u"", 0, kX64, kWorkstation, 0},
    {"NT 2.0", 2, 2, 0, u"", 0, kX86, kQueryFails, 0},
    // Other platforms.
    {"Win32s", 0, 3, 10, u"", 0, kX86, kQueryFails, 0},
    {"CE", 3, 6, 0, u"", 0, kX86, kWorkstation, 0},
};

} // namespace

TEST(WindowsVersion, ClassifiesEveryReleaseOfTheTable) {
    for (const Case& c : kCases) {
        // Names the failing row in any EXPECT_EQ message, since all rows share one test.
        SCOPED_TRACE(c.name);
        kvtest::SimSystemInfo sys;
        // The char16_t service-pack literal becomes the QString the simulation reports, with its
        // blanks and tabs kept so that trimming is exercised.
        sys.set(c.platform, c.major, c.minor, QString::fromUtf16(c.csd));
        sys.serverR2 = c.serverR2;
        sys.architecture = c.arch;
        sys.product = c.product;
        EXPECT_EQ(GetWindowsVersionCode(sys), c.expected);
    }
}

// Each simulated system counts the queries it answers, so these checks pin down which releases
// need the extra calls. 5.1 and 9x Me need none, 6.1 needs one product-type query, and XP x64
// (5.2) needs each of the three exactly once.
TEST(WindowsVersion, AsksForMetricArchitectureAndProductTypeOnlyWhereTheyDecide) {
    kvtest::SimSystemInfo xp;
    xp.set(VER_PLATFORM_WIN32_NT, 5, 1);
    EXPECT_EQ(GetWindowsVersionCode(xp), WinXP);
    // A zero sum proves that not one of the three queries was made.
    EXPECT_EQ(xp.metricQueries + xp.architectureQueries + xp.productQueries, 0);

    kvtest::SimSystemInfo seven;
    seven.windows7(true);
    EXPECT_EQ(GetWindowsVersionCode(seven), Win7);
    EXPECT_EQ(seven.metricQueries + seven.architectureQueries, 0);
    EXPECT_EQ(seven.productQueries, 1);

    kvtest::SimSystemInfo xp64;
    xp64.windowsXP64();
    EXPECT_EQ(GetWindowsVersionCode(xp64), WinXP64);
    EXPECT_EQ(xp64.metricQueries, 1);
    EXPECT_EQ(xp64.architectureQueries, 1);
    EXPECT_EQ(xp64.productQueries, 1);

    kvtest::SimSystemInfo me;
    me.set(VER_PLATFORM_WIN32_WINDOWS, 4, 90);
    EXPECT_EQ(GetWindowsVersionCode(me), WinMe);
    EXPECT_EQ(me.metricQueries + me.architectureQueries + me.productQueries, 0);
}

// A system-info object that reports nothing classifies as unknown. The call without arguments does
// the same while no process-wide port is set.
TEST(WindowsVersion, TheLinuxProgramsAreNotRecognised) {
    EXPECT_EQ(GetWindowsVersionCode(NullWindowsSystemInfo{}), WinUnknown);
    EXPECT_EQ(GetWindowsVersionCode(), WinUnknown);

    // A process-wide port is used by the routine without arguments until it is taken away again.
    auto sim = std::make_shared<kvtest::SimSystemInfo>();
    sim->windowsXP64();
    // Installing the shared simulation makes the argument-free call read it, which is why it now
    // reports XP x64.
    setWindowsSystemInfo(sim);
    EXPECT_EQ(GetWindowsVersionCode(), WinXP64);
    // Clearing the port returns the argument-free call to unknown, so the simulation does not stay
    // active for the tests that run after this one.
    setWindowsSystemInfo(nullptr);
    EXPECT_EQ(GetWindowsVersionCode(), WinUnknown);
}
