// The language component on a widget tree: loading dn.local, selecting languages, the form walk with
// its kept originals, scenes, special classes, look-ups and the monitor's stored set.
#include "platform/UserPaths.h"
#include "skin/MonitorLanguageSet.h"
#include "skin/TranslatingScene.h"
#include "skin/lang/LanguageComponent.h"
#include "skin/lang/LocaleTable.h"
#include "skin/lang/TranslateEngine.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using kv::TdnLanguage;

namespace {

// Writes a dn.local with languages "A" (0407) and "B" (0804); B lacks a line for "CHECK".
void writeLanguageFile(const QString& folder) {
    // The set lists the originals first and then adds two languages; table 0 belongs to 0407 and
    // table 1 to 0804, in the order they were added.
    kv::TuiLang set;
    for (const char* text : {"OK", "CANCEL", "HELP", "GROUP", "CHECK", "TITLE", "TAB", "PAGE", "ITEM"})
        set.Original().add(QLatin1String(text));
    set.AddLang(QStringLiteral("0407"));
    set.AddLang(QStringLiteral("0804"));
    for (const char* line : {"OK=A-OK", "CANCEL=A-CANCEL", "HELP=A-HELP", "GROUP=A-GROUP", "CHECK=A-CHECK",
                             "TITLE=A-TITLE", "TAB=A-TAB", "PAGE=A-PAGE", "ITEM=A-ITEM"})
        set.Resources().table(0)->add(QLatin1String(line));
    // B's line for A's text "A-CHECK" would show up only if B were applied to A's translation
    // instead of to the originals.
    for (const char* line : {"OK=B-OK", "CANCEL=B-CANCEL", "HELP=B-HELP", "GROUP=B-GROUP", "TITLE=B-TITLE",
                             "PAGE=B-PAGE", "A-CHECK=B-from-A"})
        set.Resources().table(1)->add(QLatin1String(line));
    // QVERIFY only returns from this helper, so a failed save ends this function and the calling
    // test carries on.
    QVERIFY(set.SaveToFile(folder + QStringLiteral("/dn.local")));
}

// A small main form.
struct Form {
    // Gives the component captions, a tooltip, a nested group, typed text, a combo item, an action
    // and a tab page to walk.
    Form() {
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("MainForm"));
        window->setWindowTitle(QStringLiteral("TITLE"));
        auto* layout = new QVBoxLayout(window.get());
        label = new QLabel(QStringLiteral("OK"), window.get());
        button = new QPushButton(QStringLiteral("CANCEL"), window.get());
        button->setToolTip(QStringLiteral("HELP"));
        group = new QGroupBox(QStringLiteral("GROUP"), window.get());
        group->setObjectName(QStringLiteral("Group"));
        check = new QCheckBox(QStringLiteral("CHECK"), group);
        edit = new QLineEdit(QStringLiteral("OK"), window.get());
        combo = new QComboBox(window.get());
        combo->addItem(QStringLiteral("ITEM"));
        action = new QAction(QStringLiteral("OK"), window.get());
        tabs = new QTabWidget(window.get());
        // Created without a parent; addTab reparents it into the tab widget, so the window's
        // unique_ptr still deletes it.
        page = new QLabel(QStringLiteral("PAGE"));
        tabs->addTab(page, QStringLiteral("TAB"));
        for (QWidget* w :
             {static_cast<QWidget*>(label), static_cast<QWidget*>(button), static_cast<QWidget*>(group),
              static_cast<QWidget*>(edit), static_cast<QWidget*>(combo), static_cast<QWidget*>(tabs)})
            layout->addWidget(w);
    }
    std::unique_ptr<QWidget> window;
    QLabel* label;
    QPushButton* button;
    QGroupBox* group;
    QCheckBox* check;
    QLineEdit* edit;
    QComboBox* combo;
    QAction* action;
    QTabWidget* tabs;
    QLabel* page;
};

} // namespace

class TestDnLanguage : public QObject {
    Q_OBJECT
private:
    // The temporary folder stands in for the program folder, which is where the component looks
    // for dn.local.
    QTemporaryDir m_dir;

private slots:
    // Removing dn.local first lets tests that write no file find none. The US English default
    // keeps the load-time language selection from choosing a stored table.
    void init() {
        QVERIFY(m_dir.isValid());
        QFile::remove(m_dir.filePath(QStringLiteral("dn.local")));
        kv::paths::setProgramDirOverride(m_dir.path());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void cleanup() {
        // The translation table is global (TranslateText reads it), so it must be reset or one
        // test's language leaks into the next.
        kv::ResetTranslationTable();
        kv::paths::setProgramDirOverride(QString());
        QLocale::setDefault(QLocale::system());
    }

    void switchesAThenBThenOriginals() {
        writeLanguageFile(m_dir.path());
        Form form;
        // Parented to the form's window, so the window owns the component and deletes it with the
        // form.
        auto* language = new TdnLanguage(form.window.get());
        QCOMPARE(language->LanguageFileResult(), kv::TuiLang::LoadResult::Loaded);
        QCOMPARE(language->Resources().count(), 2);
        QCOMPARE(language->Lang(), QString()); // nothing selected at start
        QSignalSpy changed(language, &TdnLanguage::languageChanged);

        language->SetLang(QStringLiteral("0407"));
        QCOMPARE(form.window->windowTitle(), QStringLiteral("A-TITLE"));
        QCOMPARE(form.label->text(), QStringLiteral("A-OK"));
        QCOMPARE(form.button->text(), QStringLiteral("A-CANCEL"));
        QCOMPARE(form.button->toolTip(), QStringLiteral("A-HELP"));
        QCOMPARE(form.group->title(), QStringLiteral("A-GROUP"));
        QCOMPARE(form.check->text(), QStringLiteral("A-CHECK"));
        QCOMPARE(form.page->text(), QStringLiteral("A-PAGE")); // a tab page's controls are walked
        // What is not a caption stays: typed text, special classes.
        QCOMPARE(form.edit->text(), QStringLiteral("OK"));
        QCOMPARE(form.combo->itemText(0), QStringLiteral("ITEM"));
        QCOMPARE(form.action->text(), QStringLiteral("OK"));
        // The tab's own text stays untranslated, although the page inside it is walked (checked
        // above).
        QCOMPARE(form.tabs->tabText(0), QStringLiteral("TAB"));

        // B translates from the originals: "CHECK" has no line in B, so it shows the original, never A's
        // text (nor B's line for A's text).
        language->SetLang(QStringLiteral("0804"));
        QCOMPARE(language->Lang(), QStringLiteral("0804"));
        QCOMPARE(form.window->windowTitle(), QStringLiteral("B-TITLE"));
        QCOMPARE(form.label->text(), QStringLiteral("B-OK"));
        QCOMPARE(form.button->toolTip(), QStringLiteral("B-HELP"));
        QCOMPARE(form.check->text(), QStringLiteral("CHECK"));
        QCOMPARE(form.page->text(), QStringLiteral("B-PAGE"));

        // "en" is not in the file; selecting it restores every original text.
        language->SetLang(QStringLiteral("en"));
        QCOMPARE(form.window->windowTitle(), QStringLiteral("TITLE"));
        QCOMPARE(form.label->text(), QStringLiteral("OK"));
        QCOMPARE(form.button->text(), QStringLiteral("CANCEL"));
        QCOMPARE(form.button->toolTip(), QStringLiteral("HELP"));
        QCOMPARE(form.group->title(), QStringLiteral("GROUP"));
        QCOMPARE(form.check->text(), QStringLiteral("CHECK"));

        // One signal for each SetLang. The second carries the ID and its long name, the same name
        // that GetLanguageLongNameByShortID gives for 0804.
        QCOMPARE(changed.count(), 3);
        QCOMPARE(changed.at(1).at(0).toString(), QStringLiteral("0804"));
        QCOMPARE(changed.at(1).at(1).toString(), QString::fromUtf16(u"中文(简体)"));
    }

    void aTextSetByTheProgramBecomesTheNewOriginal() {
        writeLanguageFile(m_dir.path());
        Form form;
        auto* language = new TdnLanguage(form.window.get());
        language->SetLang(QStringLiteral("0407"));
        QCOMPARE(form.label->text(), QStringLiteral("A-OK"));
        // The program changes the label while A is shown; the component takes "CANCEL" as the
        // label's new original.
        form.label->setText(QStringLiteral("CANCEL"));
        language->SetLang(QStringLiteral("0804"));
        QCOMPARE(form.label->text(), QStringLiteral("B-CANCEL"));
        language->SetLang(QStringLiteral("en"));
        QCOMPARE(form.label->text(), QStringLiteral("CANCEL"));
    }

    void unknownOrEmptyNamesKeepTheTableButStillWalk() {
        writeLanguageFile(m_dir.path());
        Form form;
        auto* language = new TdnLanguage(form.window.get());
        language->SetLang(QStringLiteral("0407"));
        // An index past the two languages, a negative one, or one equal to the count all yield an
        // empty name.
        QCOMPARE(language->GetLanguageShortIDByIndex(7), QString());
        QCOMPARE(language->GetLanguageShortIDByIndex(-1), QString());
        QCOMPARE(language->GetLanguageShortIDByIndex(2), QString());
        QCOMPARE(language->GetLanguageIndexByShortID(QStringLiteral("0804")), 1);
        QCOMPARE(language->GetLanguageIndexByShortID(QStringLiteral("0ABC")), -1);

        // A label added after the selection is translated by the next walk, although the name is empty.
        auto* late = new QLabel(QStringLiteral("OK"), form.window.get());
        // Index 5 yields an empty name. The component's Lang becomes empty, but table A stays
        // active and the walk still translates the late label.
        language->SetLang(language->GetLanguageShortIDByIndex(5));
        QCOMPARE(language->Lang(), QString());
        QCOMPARE(late->text(), QStringLiteral("A-OK"));
        QCOMPARE(kv::TranslateText(QStringLiteral("OK")), QStringLiteral("A-OK"));
    }

    // The scene of the form itself (as in the configuration window): the walk leaves its controls to
    // it, also the ones it shows untranslated (data such as a key name that equals an original).
    void aFormScenesControlsAreNotWalked() {
        writeLanguageFile(m_dir.path());
        Form form;
        // The scene is placed on the form's window itself, so the walk leaves the controls under
        // it to the scene.
        new kv::UiScene(form.window.get());
        auto* translated = new QLabel(form.window.get());
        kv::UiScene::setText(translated, QStringLiteral("OK"));
        auto* data = new QPushButton(QStringLiteral("OK"), form.window.get());
        data->setToolTip(QStringLiteral("HELP"));
        // With auto-translation off, the button keeps "OK" and "HELP" even though both equal
        // originals.
        kv::UiScene::setAutoTranslate(data, false);

        auto* language = new TdnLanguage(form.window.get());
        language->SetLang(QStringLiteral("0407"));
        QCOMPARE(translated->text(), QStringLiteral("A-OK"));
        QCOMPARE(data->text(), QStringLiteral("OK"));
        QCOMPARE(data->toolTip(), QStringLiteral("HELP"));
        QCOMPARE(form.label->text(), QStringLiteral("A-OK")); // plain controls are walked
        language->SetLang(QStringLiteral("0804"));
        QCOMPARE(translated->text(), QStringLiteral("B-OK"));
        QCOMPARE(data->text(), QStringLiteral("OK"));
        language->SetLang(QStringLiteral("en"));
        QCOMPARE(translated->text(), QStringLiteral("OK"));
        QCOMPARE(form.label->text(), QStringLiteral("OK"));
    }

    void scenesTranslateThemselves() {
        writeLanguageFile(m_dir.path());
        Form form;
        auto* sceneRoot = new QWidget(form.window.get());
        // The scene sits on a child widget; the rest of the form is still walked by the component.
        auto* scene = new kv::UiScene(sceneRoot);
        auto* sceneLabel = new QLabel(sceneRoot);
        kv::UiScene::setText(sceneLabel, QStringLiteral("OK"));
        auto* sceneButton = new QPushButton(QStringLiteral("CANCEL"), sceneRoot);
        sceneButton->setToolTip(QStringLiteral("HELP"));
        kv::UiScene::setAutoTranslate(sceneButton, true);
        // This label neither got its text through setText nor was marked for auto-translation, so
        // the scene leaves it alone.
        auto* plain = new QLabel(QStringLiteral("CANCEL"), sceneRoot); // no auto-translation: stays
        QVERIFY(kv::IsSceneObject(sceneRoot));
        QCOMPARE(scene->root(), sceneRoot);

        auto* language = new TdnLanguage(form.window.get());
        language->SetLang(QStringLiteral("0407"));
        QCOMPARE(sceneLabel->text(), QStringLiteral("A-OK"));
        // The scene keeps the original beside the shown translation, which lets a later switch
        // start from "OK".
        QCOMPARE(kv::UiScene::storedText(sceneLabel), QStringLiteral("OK"));
        QCOMPARE(sceneButton->toolTip(), QStringLiteral("A-HELP"));
        QCOMPARE(plain->text(), QStringLiteral("CANCEL"));
        QCOMPARE(form.label->text(), QStringLiteral("A-OK")); // the rest of the form is walked

        // The hint is held translated; the switch turns it back into the original first.
        language->SetLang(QStringLiteral("0804"));
        QCOMPARE(sceneLabel->text(), QStringLiteral("B-OK"));
        QCOMPARE(sceneButton->toolTip(), QStringLiteral("B-HELP"));
        language->SetLang(QStringLiteral("en"));
        QCOMPARE(sceneLabel->text(), QStringLiteral("OK"));
        QCOMPARE(sceneButton->toolTip(), QStringLiteral("HELP"));

        // A text set while a language is active shows at once; a destroyed scene is gone from the engine.
        language->SetLang(QStringLiteral("0804"));
        kv::UiScene::setText(sceneLabel, QStringLiteral("CANCEL"));
        QCOMPARE(sceneLabel->text(), QStringLiteral("B-CANCEL"));
        // Deleting the root removes the scene from the engine; the SetLang that follows must not
        // touch the freed widgets.
        delete sceneRoot;
        QVERIFY(!kv::IsSceneObject(sceneRoot));
        language->SetLang(QStringLiteral("0407"));
    }

    void everyRegisteredFormIsTranslatedAndDestroyedOnesAreSkipped() {
        writeLanguageFile(m_dir.path());
        // The count is static across the whole process, so it is compared against the value before
        // this test.
        const int count = TdnLanguage::dnParentFormCount();
        auto first = std::make_unique<Form>();
        Form second;
        auto* language = new TdnLanguage(first->window.get());
        auto* other = new TdnLanguage(second.window.get());
        QCOMPARE(TdnLanguage::dnParentFormCount(), count + 2);
        QVERIFY(TdnLanguage::LanguageForms().contains(second.window.get()));

        language->SetLang(QStringLiteral("0407"));
        QCOMPARE(first->label->text(), QStringLiteral("A-OK"));
        QCOMPARE(second.label->text(), QStringLiteral("A-OK"));

        // Destroying the form also destroys its component, which removes itself from the count and
        // from the registered forms.
        first.reset(); // destroys the form and its component
        QCOMPARE(TdnLanguage::dnParentFormCount(), count + 1);
        // A SetLang on the remaining component still translates the remaining form, and skips the
        // destroyed one.
        other->SetLang(QStringLiteral("0804"));
        QCOMPARE(second.label->text(), QStringLiteral("B-OK"));

        // A component with no parent form changes the count neither when it is made nor when it is
        // destroyed.
        TdnLanguage loose; // not owned by a form: not counted either way
        QCOMPARE(TdnLanguage::dnParentFormCount(), count + 1);
    }

    void aDamagedLanguageFileIsIgnored() {
        QFile file(m_dir.filePath(QStringLiteral("dn.local")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Six bytes that the loader rejects as damaged.
        file.write(QByteArray("\x10\x00\x00\x00OK", 6));
        file.close();
        Form form;
        // The expected warning is declared beforehand; QTest then suppresses it and fails the test
        // if it never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("language file .* not loaded")));
        auto* language = new TdnLanguage(form.window.get());
        QCOMPARE(language->LanguageFileResult(), kv::TuiLang::LoadResult::Damaged);
        QCOMPARE(language->Resources().count(), 0);
        // With no tables, index 0 yields an empty name, and the form keeps its originals.
        language->SetLang(language->GetLanguageShortIDByIndex(0));
        QCOMPARE(form.label->text(), QStringLiteral("OK"));
    }

    void monitorStoredSetFollowsTheFileAndMatchesAChineseSystem() {
        writeLanguageFile(m_dir.path());
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        Form form;
        // The monitor's stored set adds the CH and US tables after the file's two languages, for
        // four in all.
        TdnLanguage language(form.window.get(), kv::MonitorLanguageSet());
        QCOMPARE(language.Resources().count(), 4);
        QCOMPARE(language.GetLanguageShortIDByIndex(2), QStringLiteral("CH"));
        QCOMPARE(language.GetLanguageShortIDByIndex(3), QStringLiteral("US"));
        // The load-time step selected "ch" on the set: the stored "CH" table is active...
        QCOMPARE(kv::TranslateText(QStringLiteral("Config")), QString::fromUtf16(u"打开配置"));
        QCOMPARE(kv::TranslateText(QStringLiteral("Exit")), QString::fromUtf16(u"退出软件"));
        QCOMPARE(kv::TranslateText(QStringLiteral("GAMING MOUSE DRIVER")),
                 QStringLiteral("GAMING MOUSE DRIVER"));
        // ...while the component's own language is still unselected.
        QCOMPARE(language.Lang(), QString());
        // The originals are the form's 217 texts plus two from the monitor's message.
        QCOMPARE(language.Original().count(), 219); // the form's 217 and the monitor's own message (two texts)
        language.SetLang(QStringLiteral("US"));
        QCOMPARE(kv::TranslateText(QStringLiteral("Config")), QStringLiteral("Config"));
        // The US table does not repeat every original: "Config" stays as it is, while the
        // misspelled original is mapped to the corrected text.
        QCOMPARE(kv::TranslateText(QStringLiteral("Switch Orienetation")),
                 QStringLiteral("Switch orientation"));
    }

    void collectsTheOriginalTextsOfFormsAndScenes() {
        writeLanguageFile(m_dir.path());
        Form form;
        auto* sceneRoot = new QWidget(form.window.get());
        new kv::UiScene(sceneRoot);
        kv::UiScene::setText(new QLabel(sceneRoot), QStringLiteral("SCENE TEXT"));
        auto* language = new TdnLanguage(form.window.get());
        language->SetLang(QStringLiteral("0407"));
        // Collecting passes over forms and scenes. The list holds entries beyond the test form's
        // captions and none of A's translated texts.
        language->CollectOriginalTexts();
        const kv::lang::TextList& original = language->Original();
        for (const char* text :
             {"SCENE TEXT", "TITLE", "OK", "HELP", "GROUP", "CHECK", "Wheel Down(Mouse)", "ms"})
            QVERIFY2(original.contains(QLatin1String(text)), text);
        QVERIFY(!original.contains(QStringLiteral("A-OK")));
        // After collecting, the previous language is applied again, so the form shows A's text
        // once more.
        QCOMPARE(form.label->text(), QStringLiteral("A-OK")); // the language is selected again
    }

    void baseNamesFollowTheObjectTree() {
        Form form;
        new TdnLanguage(form.window.get());
        // The base name starts with the form's class and appends the object names of the ancestors
        // below the form: the window and the group give "QWidget", and the check inside "Group"
        // gives "QWidget.Group".
        QCOMPARE(TdnLanguage::GetComponentBaseName(form.window.get()), QStringLiteral("QWidget"));
        QCOMPARE(TdnLanguage::GetComponentBaseName(form.group), QStringLiteral("QWidget"));
        QCOMPARE(TdnLanguage::GetComponentBaseName(form.check), QStringLiteral("QWidget.Group"));
        QCOMPARE(TdnLanguage::GetComponentBaseName(nullptr), QString());
    }

    void localeTables() {
        QCOMPARE(TdnLanguage::GetLanguageLongNameByShortID(QStringLiteral("0409")),
                 QStringLiteral("English"));
        QCOMPARE(TdnLanguage::GetLanguageLongNameByShortID(QStringLiteral("0804")),
                 QString::fromUtf16(u"中文(简体)"));
        QCOMPARE(TdnLanguage::GetLanguageLongNameByLangID(QStringLiteral("040A")),
                 QString::fromUtf16(u"español"));
        // "CH" is a stored table name, not a locale ID, so it has no long name; an empty ID gives
        // an empty name as well.
        QCOMPARE(TdnLanguage::GetLanguageLongNameByShortID(QStringLiteral("CH")), QString());
        QCOMPARE(TdnLanguage::GetLanguageLongNameByShortID(QString()), QString());

        using kv::lang::userLanguageCode;
        QCOMPARE(userLanguageCode(QLocale(QLocale::English, QLocale::UnitedStates)), QStringLiteral("en"));
        // Chinese for Taiwan also gives "ch", and the C locale falls back to "en".
        QCOMPARE(userLanguageCode(QLocale(QLocale::Chinese, QLocale::Taiwan)), QStringLiteral("ch"));
        QCOMPARE(userLanguageCode(QLocale(QLocale::Japanese, QLocale::Japan)), QStringLiteral("jp"));
        QCOMPARE(userLanguageCode(QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("de"));
        QCOMPARE(userLanguageCode(QLocale::c()), QStringLiteral("en"));
        QCOMPARE(kv::lang::systemLanguageId(QLocale(QLocale::Chinese, QLocale::China)),
                 QStringLiteral("0804"));
        QCOMPARE(kv::lang::systemLanguageId(QLocale(QLocale::Spanish, QLocale::Spain)),
                 QStringLiteral("040A"));
        QCOMPARE(kv::lang::systemLanguageId(QLocale(QLocale::English, QLocale::India)),
                 QStringLiteral("0409"));
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestDnLanguage)
#include "test_language_component.moc"
