// Names on disk in another letter case than the program spells them.
#include "platform/PathResolver.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using kv::resolvePathIgnoringCase;

namespace {
// Each test gets a fresh temporary tree: image files in mixed case, and a folder "both" whose
// three files differ only in case.
class PathResolver : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        root = m_dir.path();
        ASSERT_TRUE(kvtest::writeFile(root + "/images/0409/buttons/ok-1.png", "x"));
        ASSERT_TRUE(kvtest::writeFile(root + "/images/0409/background/Mouse-Layout-Side.png", "x"));
        ASSERT_TRUE(kvtest::writeFile(root + "/both/Item", "upper"));
        ASSERT_TRUE(kvtest::writeFile(root + "/both/item", "lower"));
        ASSERT_TRUE(kvtest::writeFile(root + "/both/ITEM", "all upper"));
    }
    QTemporaryDir m_dir;
    QString root;
};
} // namespace

// An exact spelling is returned unchanged even when case variants of it exist, and folders resolve
// just as files do.
TEST_F(PathResolver, ExactNamesAreTakenAsWritten) {
    EXPECT_EQ(resolvePathIgnoringCase(root + "/images/0409/buttons/ok-1.png"),
              root + "/images/0409/buttons/ok-1.png");
    EXPECT_EQ(resolvePathIgnoringCase(root + "/both/Item"), root + "/both/Item");
    EXPECT_EQ(resolvePathIgnoringCase(root + "/images"), root + "/images");
}

// For "iTeM" all three files match, and the first in code-unit order wins. "ITEM" comes before
// "Item" because 'T' (0x54) sorts before 't' (0x74), and both come before "item". Doubled slashes,
// "." and a trailing slash are dropped.
TEST_F(PathResolver, EveryNameOfThePathMayDifferInCase) {
    EXPECT_EQ(resolvePathIgnoringCase(root + "/Images/0409/Buttons/OK-1.PNG"),
              root + "/images/0409/buttons/ok-1.png");
    EXPECT_EQ(resolvePathIgnoringCase(root + "/IMAGES/0409/background/mouse-layout-side.png"),
              root + "/images/0409/background/Mouse-Layout-Side.png");
    EXPECT_EQ(resolvePathIgnoringCase(root + "//Images/./0409/"), root + "/images/0409");
    // Several names that differ only in case: the first in code-unit order.
    EXPECT_EQ(resolvePathIgnoringCase(root + "/both/iTeM"), root + "/both/ITEM");
}

// An empty result comes back for a missing part, for a file used as a folder, and for empty input.
TEST_F(PathResolver, NothingMatchingGivesAnEmptyPath) {
    EXPECT_EQ(resolvePathIgnoringCase(root + "/Images/0804/buttons/ok-1.png"), QString());
    EXPECT_EQ(resolvePathIgnoringCase(root + "/images/0409/buttons/ok-1.png/more"), QString());
    EXPECT_EQ(resolvePathIgnoringCase(QString()), QString());
}

// A relative input stays relative and is resolved against the current folder, which is restored
// afterwards.
TEST_F(PathResolver, RelativePathsStartAtTheCurrentFolder) {
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root));
    EXPECT_EQ(resolvePathIgnoringCase("Images/0409/BUTTONS/ok-1.png"), "images/0409/buttons/ok-1.png");
    QDir::setCurrent(saved);
}
