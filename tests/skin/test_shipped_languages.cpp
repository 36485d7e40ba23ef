// The languages the build ships: dn.local in the program folder and the monitor's stored set.
#include "skin/MonitorLanguageSet.h"
#include "skin/lang/LanguageFile.h"
#include "skin/lang/LanguageSet.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using kv::TuiLang;

namespace {
// Returns the value of the first line in the language's table whose name part equals the text
// exactly, scanning in table order. An empty string comes back both when the language has no table
// and when no line matches, so an empty result alone does not show which case occurred.
QString translate(const TuiLang& set, const QString& language, const QString& text) {
    const kv::lang::TextList* table = set.GetLangTable(language);
    if (!table)
        return {};
    for (const QString& line : table->items()) {
        if (kv::lang::TextList::nameOf(line) == text)
            return kv::lang::TextList::valueOf(line);
    }
    return {};
}
} // namespace

TEST(ShippedLanguages, LanguageFileOffersEnglishAndChinese) {
    TuiLang set;
    // The file is read from the program folder of the test run, so the build must place dn.local
    // there before this test runs.
    const QString path = kvtest::programDir() + QStringLiteral("/dn.local");
    QString error;
    // The loader's error text is printed on failure, which shows why the file was rejected instead
    // of only that it was.
    ASSERT_EQ(set.LoadFromFile(path, &error), TuiLang::LoadResult::Loaded) << error.toStdString();
    ASSERT_GE(set.Resources().count(), 2);
    EXPECT_EQ(set.Resources().name(0), QStringLiteral("0409"));
    EXPECT_EQ(set.Resources().name(1), QStringLiteral("0804"));
    EXPECT_EQ(set.Resources().indexOf(QStringLiteral("0404")), 2);

    // The table at index 0 has no lines, so translate() returns an empty string for every text in
    // that language.
    EXPECT_TRUE(set.Resources().table(0)->isEmpty()); // English shows the originals
    EXPECT_EQ(translate(set, QStringLiteral("0804"), QStringLiteral("APPLY")), QString::fromUtf16(u"应用"));
    EXPECT_EQ(translate(set, QStringLiteral("0804"), QStringLiteral("WARNING")), QString::fromUtf16(u"警告"));
    EXPECT_EQ(translate(set, QStringLiteral("0804"), QStringLiteral("Config")),
              QString::fromUtf16(u"打开配置"));
    EXPECT_EQ(translate(set, QStringLiteral("0404"), QStringLiteral("MACRO")), QString::fromUtf16(u"巨集"));
    EXPECT_TRUE(set.Original().contains(
        QStringLiteral("ARE YOU SURE YOU WANT TO RESET ALL PROFILES BACK TO FACTORY SETTINGS  ?")));

    // Every translated text is an original, and the file is what our writer writes.
    for (int i = 0; i < set.Resources().count(); ++i) {
        for (const QString& line : set.Resources().table(i)->items())
            EXPECT_TRUE(set.Original().contains(kv::lang::TextList::nameOf(line))) << line.toStdString();
    }
    // Writing the loaded set must reproduce the file exactly, so any change in the writer's line
    // order or format breaks this round trip.
    EXPECT_EQ(*set.WriteStoredSet(), kvtest::readFile(path));
}

// The set is built from the monitor's stored data rather than a file, and its two languages must
// appear in this order.
TEST(ShippedLanguages, MonitorStoredSetHoldsChAndUs) {
    TuiLang set;
    ASSERT_TRUE(set.ReadStoredSet(kv::MonitorLanguageSet()));
    ASSERT_EQ(set.Resources().count(), 2);
    EXPECT_EQ(set.Resources().name(0), QStringLiteral("CH"));
    EXPECT_EQ(set.Resources().name(1), QStringLiteral("US"));
    EXPECT_EQ(set.Original().count(), 219); // the form's 217 and the monitor's own message (two texts)
    EXPECT_TRUE(set.Original().contains(QStringLiteral("       Only 2 DPI Mode switching")));
    EXPECT_EQ(translate(set, QStringLiteral("CH"), QStringLiteral("Config")),
              QString::fromUtf16(u"打开配置"));
    EXPECT_EQ(translate(set, QStringLiteral("CH"), QStringLiteral("About")), QString::fromUtf16(u"关于软件"));
    EXPECT_EQ(translate(set, QStringLiteral("CH"), QStringLiteral("Exit")), QString::fromUtf16(u"退出软件"));
    // The US table yields nothing for these texts, whether because it has no line for them or an
    // empty value.
    for (const char* text : {"Config", "About", "Exit", "GAMING MOUSE DRIVER", "GAMING MOUSE MONITOR"})
        EXPECT_EQ(translate(set, QStringLiteral("US"), QLatin1String(text)), QString()) << text;
    // The CH table has no translation for the driver title either, even though it translates the
    // tray entries.
    EXPECT_EQ(translate(set, QStringLiteral("CH"), QStringLiteral("GAMING MOUSE DRIVER")), QString());
}
