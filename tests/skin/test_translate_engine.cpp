// TranslateText, the active table, the scene registry, reverse look-ups and collect mode.
#include "skin/lang/LanguageSet.h"
#include "skin/lang/TranslateEngine.h"

#include <gtest/gtest.h>

#include <vector>

using kv::TranslateText;
using kv::TuiLang;
using kv::lang::TextList;

namespace {

// A scene with one control of each kind: a caption kept in original form (shown translated) and a hint
// kept in translated form (replaced by its translation whenever the texts are re-applied).
class FakeScene : public kv::lang::Scene {
public:
    FakeScene(QString caption, QString hint) : storedCaption(std::move(caption)), hint(std::move(hint)) {
        kv::RegisterScene(this);
    }
    ~FakeScene() override { kv::UnregisterScene(this); }
    void ApplyStyles() override {
        ++applied;
        shownCaption = TranslateText(storedCaption);
        hint = TranslateText(hint);
    }
    QString storedCaption;
    QString shownCaption;
    QString hint;
    int applied = 0;
};

TextList table(std::initializer_list<const char16_t*> lines) {
    TextList t(true, true);
    for (const char16_t* line : lines)
        t.add(QString::fromUtf16(line));
    return t;
}

class Engine : public ::testing::Test {
protected:
    void TearDown() override {
        kv::ResetTranslationTable();
        kv::EndCollectTexts();
        kv::SetCustomTranslateProc({});
    }
};

} // namespace

TEST_F(Engine, LooksUpByExactNameAndFallsBackToTheText) {
    const TextList t = table({u"Apply=应用", u"Backward=后退B", u"Backward=后退A", u"Empty=", u"a=b=c",
                              u"NoEquals", u"Twice=同", u"Again=同"});
    EXPECT_EQ(TranslateText(QStringLiteral("Apply")), QStringLiteral("Apply")); // no table yet
    kv::SetTranslationTable(&t);

    EXPECT_EQ(TranslateText(QString()), QString());
    EXPECT_EQ(TranslateText(QStringLiteral("Apply")), QString::fromUtf16(u"应用"));
    EXPECT_EQ(TranslateText(QStringLiteral("apply")), QStringLiteral("apply"));   // case matters
    EXPECT_EQ(TranslateText(QStringLiteral(" Apply")), QStringLiteral(" Apply")); // blanks matter
    // Two lines for one original: the first in the table's sorted order.
    EXPECT_EQ(TranslateText(QStringLiteral("Backward")), QString::fromUtf16(u"后退A"));
    EXPECT_EQ(TranslateText(QStringLiteral("Empty")), QStringLiteral("Empty"));
    EXPECT_EQ(TranslateText(QStringLiteral("a")), QStringLiteral("b=c"));
    EXPECT_EQ(TranslateText(QStringLiteral("a=b")), QStringLiteral("a=b")); // names end at the first "="
    EXPECT_EQ(TranslateText(QStringLiteral("NoEquals")), QStringLiteral("NoEquals"));
    EXPECT_EQ(TranslateText(QStringLiteral("Unknown")), QStringLiteral("Unknown"));
}

TEST_F(Engine, TheActiveTableIsAPrivateCopy) {
    TextList t = table({u"OK=确定"});
    kv::SetTranslationTable(&t);
    t.clear();
    t.add(QStringLiteral("OK=changed"));
    EXPECT_EQ(TranslateText(QStringLiteral("OK")), QString::fromUtf16(u"确定"));
    kv::SetTranslationTable(nullptr); // none: the active table stays
    EXPECT_EQ(TranslateText(QStringLiteral("OK")), QString::fromUtf16(u"确定"));
    kv::SetTranslationTable(kv::ActiveTranslationTable()); // the active table itself: still in force
    EXPECT_EQ(TranslateText(QStringLiteral("OK")), QString::fromUtf16(u"确定"));
}

TEST_F(Engine, ScenesFollowTheTableAndHintsComeBackThroughTheReverseLookup) {
    const TextList a = table({u"OK=A-OK", u"Help=A-Help"});
    const TextList b = table({u"OK=B-OK", u"Help=B-Help", u"Other=A-Help"});
    FakeScene scene(QStringLiteral("OK"), QStringLiteral("Help"));
    { FakeScene gone(QStringLiteral("OK"), QString()); }

    kv::SetTranslationTable(&a);
    EXPECT_EQ(scene.shownCaption, QStringLiteral("A-OK"));
    EXPECT_EQ(scene.hint, QStringLiteral("A-Help"));

    // A -> B: the hint is first turned back into its original by A's table, then translated by B's.
    const int before = scene.applied;
    kv::SetTranslationTable(&b);
    EXPECT_EQ(scene.applied, before + 2);
    EXPECT_EQ(scene.shownCaption, QStringLiteral("B-OK"));
    EXPECT_EQ(scene.hint, QStringLiteral("B-Help"));

    kv::ResetTranslationTable();
    EXPECT_EQ(kv::ActiveTranslationTable(), nullptr);
    EXPECT_FALSE(kv::RestoringOriginals());
    EXPECT_EQ(scene.shownCaption, QStringLiteral("OK"));
    EXPECT_EQ(scene.hint, QStringLiteral("Help"));
}

TEST_F(Engine, ReverseLookupTakesTheFirstLineWithThatTranslation) {
    const TextList t = table({u"Cancel=X", u"Abort=X"});
    FakeScene scene(QString(), QStringLiteral("Cancel"));
    kv::SetTranslationTable(&t);
    EXPECT_EQ(scene.hint, QStringLiteral("X"));
    kv::ResetTranslationTable();
    EXPECT_EQ(scene.hint, QStringLiteral("Abort")); // "Abort=X" sorts first
}

TEST_F(Engine, LangSwitchesByNameAndEnRestoresTheOriginals) {
    TuiLang set;
    set.Loaded(); // not loading any more; with no file and no language nothing happens
    set.AddLang(QStringLiteral("0409"));
    set.AddLang(QStringLiteral("0804"));
    set.Resources().table(1)->add(QString::fromUtf16(u"OK=确定"));
    FakeScene scene(QStringLiteral("OK"), QString());

    set.SetLang(QStringLiteral("0804"));
    EXPECT_EQ(scene.shownCaption, QString::fromUtf16(u"确定"));
    set.SetLang(QStringLiteral("EN")); // no language "EN": nothing changes
    EXPECT_EQ(scene.shownCaption, QString::fromUtf16(u"确定"));
    set.SetLang(QStringLiteral("ffff"));
    EXPECT_EQ(scene.shownCaption, QString::fromUtf16(u"确定"));
    set.SetLang(QString());
    EXPECT_EQ(scene.shownCaption, QString::fromUtf16(u"确定"));
    EXPECT_EQ(set.Lang(), QString());
    set.SetLang(QStringLiteral("en"));
    EXPECT_EQ(scene.shownCaption, QStringLiteral("OK"));
    EXPECT_EQ(kv::ActiveTranslationTable(), nullptr);
    set.SetLang(QStringLiteral("0409")); // an empty table: originals
    EXPECT_NE(kv::ActiveTranslationTable(), nullptr);
    EXPECT_EQ(scene.shownCaption, QStringLiteral("OK"));
}

TEST_F(Engine, CollectModeGathersEveryTextOnce) {
    const TextList t = table({u"OK=确定"});
    kv::SetTranslationTable(&t);
    FakeScene scene(QStringLiteral("OK"), QString());
    kv::BeginCollectTexts(); // drops the table: originals while collecting
    EXPECT_EQ(kv::ActiveTranslationTable(), nullptr);
    EXPECT_EQ(scene.shownCaption, QStringLiteral("OK"));
    TranslateText(QStringLiteral("B"));
    TranslateText(QStringLiteral("A"));
    TranslateText(QStringLiteral("B"));
    TranslateText(QString());
    kv::RetranslateScenes();
    ASSERT_NE(kv::CollectedTexts(), nullptr);
    EXPECT_EQ(kv::CollectedTexts()->items(), (QStringList{"A", "B", "OK"}));
    kv::BeginCollectTexts(); // an existing list keeps its texts
    EXPECT_EQ(kv::CollectedTexts()->count(), 3);
    kv::EndCollectTexts();
    EXPECT_EQ(kv::CollectedTexts(), nullptr);
}

TEST_F(Engine, ACustomRoutineReplacesTheLookup) {
    int calls = 0;
    kv::SetCustomTranslateProc([&calls](const QString& text) {
        ++calls;
        return text == QLatin1String("none") ? QString() : text + QString::number(calls);
    });
    EXPECT_EQ(TranslateText(QStringLiteral("x")), QStringLiteral("x2")); // called twice, second result
    EXPECT_EQ(TranslateText(QStringLiteral("none")), QStringLiteral("none"));
}
