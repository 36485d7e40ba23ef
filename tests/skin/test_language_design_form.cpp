// The language editor: tabs built from a language set, adding and deleting languages and original
// texts, the text list, paging, saving and reloading the language file, the refusals, the window over
// the controller, the component's design-time actions and the kvlangedit tool's refusals.
#include "platform/AtomicFile.h"
#include "platform/UserPaths.h"
#include "skin/LanguageDesignController.h"
#include "skin/LanguageDesignForm.h"
#include "skin/TranslatingScene.h"
#include "skin/lang/LanguageComponent.h"
#include "skin/lang/LanguageFile.h"
#include "skin/lang/TranslateEngine.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using kv::LanguageDesignController;
using kv::TuiLang;
using Lines = QStringList;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one; the byte comparisons below only mean something for files the test has just written.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Both branches leave the new table as the last entry of Resources, and this helper reads that
// last entry. That is how the duplicate "0407" gets its own table instead of going into the first
// one.
void addLanguage(TuiLang& set, const QString& name, const Lines& lines) {
    // AddLang refuses a second language of one name; a loaded file may still carry one.
    if (!set.AddLang(name))
        set.Resources().append(name, std::make_unique<kv::lang::TextList>(true, true));
    kv::lang::TextList* table = set.Resources().table(set.Resources().count() - 1);
    table->addAll(lines);
}

// Originals Apply, Cancel, OK, Profile. German translates three of them, Chinese two; "CH" is no locale
// identifier and a second "0407" follows the first.
void fillSmallSet(TuiLang& set) {
    // The row order Apply, Cancel, OK, Profile is what the tests index into: row 0 is Apply and
    // row 3 is Profile, so setTranslation(0, 3, ...) edits German "Profile".
    set.Original().addAll(
        {QStringLiteral("Apply"), QStringLiteral("Cancel"), QStringLiteral("OK"), QStringLiteral("Profile")});
    // German has no "Profile" line, so a loaded grid shows "Profile=Profile" for it.
    addLanguage(
        set, QStringLiteral("0407"),
        {QStringLiteral("Apply=Anwenden"), QStringLiteral("Cancel=Abbrechen"), QStringLiteral("OK=Gut")});
    addLanguage(set, QStringLiteral("CH"), {QStringLiteral("Apply=CH-Apply")});
    addLanguage(set, QStringLiteral("0804"),
                {QString::fromUtf16(u"Apply=应用"), QString::fromUtf16(u"Profile=配置")});
    // This goes through the fallback branch of addLanguage, so the set ends up with four tables.
    // Later tests rely on that count to tell an untouched set from a rebuilt one.
    addLanguage(set, QStringLiteral("0407"), {QStringLiteral("Apply=Zweiter")});
}

// The languages of a file: name -> table lines, in file order.
QList<QPair<QString, Lines>> languagesOf(const QString& path) {
    // A file that fails to parse yields an empty list, so a damaged file shows up as "no
    // languages" instead of a crash.
    const auto parsed = kv::lang::parseLanguageFile(readAll(path));
    QList<QPair<QString, Lines>> out;
    if (parsed) {
        for (const auto& language : parsed->languages) {
            Lines lines = language.lines;
            // Sorting makes the comparisons independent of the order in which the writer emits
            // lines inside a language.
            lines.sort();
            out.append({language.name, lines});
        }
    }
    return out;
}

// Pairs each row's original and translation with '='. Rows follow grid order, which stays sorted:
// "Macro" lands between "Cancel" and "OK".
Lines translations(const LanguageDesignController& editor, int tab) {
    Lines out;
    for (const auto& row : editor.tab(tab).rows)
        out.append(row.original + QLatin1Char('=') + row.translation);
    return out;
}

} // namespace

class TestLanguageDesignForm : public QObject {
    Q_OBJECT
private:
    // One temporary directory serves every test function; init empties its files so each test
    // starts without the previous one's output.
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files))
            QFile::remove(m_dir.filePath(name));
        // Pointing the program folder at the temporary directory makes the default file name
        // resolve there, as the dn.local checks show.
        kv::paths::setProgramDirOverride(m_dir.path());
        // Fixing the default locale keeps locale captions such as "German (Germany)" in English,
        // whatever the machine's locale is.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Undoes every global change a test may make, including a forced write failure, so one failing
    // test cannot break the saves of the next.
    void cleanup() {
        kv::setAtomicWriteFailure({});
        kv::ResetTranslationTable();
        kv::paths::setProgramDirOverride(QString());
        QLocale::setDefault(QLocale::system());
    }

    void buildsOneTabPerLocaleLanguage() {
        TuiLang set;
        fillSmallSet(set);
        LanguageDesignController editor;
        editor.LoadLanguageAndCreateTranslateTabList(set);

        QCOMPARE(editor.tabCount(), 2); // "CH" gets no tab, the second "0407" no second one
        QCOMPARE(editor.tab(0).langId, QStringLiteral("0407"));
        QCOMPARE(editor.tab(0).caption, QStringLiteral("German (Germany)"));
        QCOMPARE(editor.tab(1).langId, QStringLiteral("0804"));
        // The first tab starts out selected.
        QCOMPARE(editor.currentTab(), 0);
        // A loaded language shows the original where its table has no line.
        QCOMPARE(translations(editor, 0),
                 (Lines{"Apply=Anwenden", "Cancel=Abbrechen", "OK=Gut", "Profile=Profile"}));
        QCOMPARE(translations(editor, 1), (Lines{QString::fromUtf16(u"Apply=应用"), "Cancel=Cancel", "OK=OK",
                                                 QString::fromUtf16(u"Profile=配置")}));
        // With no file name given, the editor uses dn.local in the program folder, which init
        // redirected to the temporary directory.
        QCOMPARE(editor.fileName(), path(QStringLiteral("dn.local")));

        // Captions tell apart locales of one language and country.
        QVERIFY(kv::FindEditorLocale(QStringLiteral("040A"))->caption !=
                kv::FindEditorLocale(QStringLiteral("0c0a"))->caption);
        // No editor locale exists for "CH", which is why it got no tab.
        QVERIFY(!kv::FindEditorLocale(QStringLiteral("CH")));
    }

    void addsAndDeletesLanguages() {
        TuiLang set;
        fillSmallSet(set);
        LanguageDesignController editor;
        editor.LoadLanguageAndCreateTranslateTabList(set);

        // A language already shown is only selected.
        QCOMPARE(editor.addLanguage(QStringLiteral("0804")), LanguageDesignController::AddResult::Selected);
        QCOMPARE(editor.tabCount(), 2);
        QCOMPARE(editor.currentTab(), 1);
        // Both a name with no editor locale and an empty name are refused before any tab is made.
        QCOMPARE(editor.addLanguage(QStringLiteral("CH")), LanguageDesignController::AddResult::Refused);
        QCOMPARE(editor.addLanguage(QString()), LanguageDesignController::AddResult::Refused);

        // A new language's grid shows empty translations.
        QCOMPARE(editor.addLanguage(QStringLiteral("040c")), LanguageDesignController::AddResult::Added);
        QCOMPARE(editor.tabCount(), 3);
        QCOMPARE(editor.currentTab(), 2);
        QCOMPARE(translations(editor, 2), (Lines{"Apply=", "Cancel=", "OK=", "Profile="}));

        // Deleting selects the tab before; the first when the first goes.
        QVERIFY(editor.deleteCurrentLanguage());
        QCOMPARE(editor.currentTab(), 1);
        // Selecting the first tab checks the other rule: with no tab before it, the remaining
        // first tab is selected.
        editor.setCurrentTab(0);
        QVERIFY(editor.deleteCurrentLanguage());
        QCOMPARE(editor.tabCount(), 1);
        QCOMPARE(editor.currentTab(), 0);
        QCOMPARE(editor.tab(0).langId, QStringLiteral("0804"));
        // Added again, a language of the set shows its translations, empty where it has none.
        QCOMPARE(editor.addLanguage(QStringLiteral("0407")), LanguageDesignController::AddResult::Added);
        // When the set was loaded, German "Profile" showed as "Profile"; a language added by hand
        // shows the missing translation as empty instead.
        QCOMPARE(translations(editor, 1),
                 (Lines{"Apply=Anwenden", "Cancel=Abbrechen", "OK=Gut", "Profile="}));
        QVERIFY(editor.deleteCurrentLanguage());
        QVERIFY(editor.deleteCurrentLanguage());
        // With no tabs left, the current tab is -1, and a further delete reports failure.
        QCOMPARE(editor.currentTab(), -1);
        QVERIFY(!editor.deleteCurrentLanguage());
    }

    void savesTheGridsAndReloadsThem() {
        TuiLang set;
        fillSmallSet(set);
        LanguageDesignController editor;
        editor.LoadLanguageAndCreateTranslateTabList(set);
        editor.setFileName(path(QStringLiteral("out.local")));

        // Tab 0, row 3 is German "Profile", which had no line in the set.
        QVERIFY(editor.setTranslation(0, 3, QStringLiteral("Profil")));
        // Tab 1, row 1 is Chinese "Cancel". Clearing it drops the Cancel line from the saved file.
        QVERIFY(editor.setTranslation(1, 1, QString())); // an empty translation stores no line
        QCOMPARE(editor.addLanguage(QStringLiteral("040c")), LanguageDesignController::AddResult::Added);
        QVERIFY(editor.setTranslation(2, 0, QStringLiteral("Appliquer")));
        // Row 4 is past the four originals, and tab 3 is past the three tabs, so both calls fail
        // without changing anything.
        QVERIFY(!editor.setTranslation(2, 4, QStringLiteral("no such row")));
        QVERIFY(!editor.setTranslation(3, 0, QStringLiteral("no such tab")));
        QString error;
        QVERIFY2(editor.save(&error), qPrintable(error));

        // The set is rebuilt from the tabs in tab order: "CH" and the second "0407" are gone.
        QCOMPARE(set.Resources().count(), 3);
        QCOMPARE(set.Resources().name(2), QStringLiteral("040c"));
        const auto languages = languagesOf(path(QStringLiteral("out.local")));
        QCOMPARE(languages.size(), 3);
        QCOMPARE(languages[0].first, QStringLiteral("0407"));
        QCOMPARE(languages[0].second,
                 (Lines{"Apply=Anwenden", "Cancel=Abbrechen", "OK=Gut", "Profile=Profil"}));
        QCOMPARE(languages[1].first, QStringLiteral("0804"));
        // "OK=OK" is stored because the loaded Chinese grid showed the original for OK and saving
        // keeps what the grid shows; Cancel is missing because it was cleared above.
        QCOMPARE(languages[1].second,
                 (Lines{QString::fromUtf16(u"Apply=应用"), "OK=OK", QString::fromUtf16(u"Profile=配置")}));
        QCOMPARE(languages[2].first, QStringLiteral("040c"));
        QCOMPARE(languages[2].second, (Lines{"Apply=Appliquer"}));
        QCOMPARE(kv::lang::parseLanguageFile(readAll(path(QStringLiteral("out.local"))))->originals,
                 (Lines{"Apply", "Cancel", "OK", "Profile"}));

        // Reopened, the file shows the same grids; the untranslated original shows as itself and is
        // stored so on the next save, after which saving changes no byte.
        LanguageDesignController reopened;
        // A controller that opens a file builds its own set, so ownsLanguage is true here, unlike
        // an editor loaded from a set passed in.
        QCOMPARE(reopened.OpenLanguageFile(path(QStringLiteral("out.local"))), TuiLang::LoadResult::Loaded);
        QVERIFY(reopened.ownsLanguage());
        QCOMPARE(reopened.tabCount(), 3);
        QCOMPARE(translations(reopened, 0), translations(editor, 0));
        // After the first save, Chinese has no Cancel line, so the reopened grid falls back to
        // showing the original.
        QCOMPARE(reopened.tab(1).rows[1].translation, QStringLiteral("Cancel"));
        QVERIFY(reopened.save(&error));
        QVERIFY(languagesOf(path(QStringLiteral("out.local")))[1].second.contains(
            QStringLiteral("Cancel=Cancel")));
        // The second round trip starts from a file that already holds every shown value, so this
        // save must reproduce it exactly.
        const QByteArray saved = readAll(path(QStringLiteral("out.local")));
        LanguageDesignController again;
        QCOMPARE(again.OpenLanguageFile(path(QStringLiteral("out.local"))), TuiLang::LoadResult::Loaded);
        QVERIFY(again.save(&error));
        QCOMPARE(readAll(path(QStringLiteral("out.local"))), saved);
    }

    void savesAFullyTranslatedFileByteForByte() {
        // Every language translates every original: opening and saving changes no byte.
        TuiLang set;
        set.Original().addAll({QStringLiteral("Apply"), QStringLiteral("Delay"), QStringLiteral("OK")});
        addLanguage(set, QStringLiteral("0409"),
                    {QStringLiteral("Apply=APPLY"), QStringLiteral("Delay=DELAY"), QStringLiteral("OK=OK")});
        addLanguage(set, QStringLiteral("0804"),
                    {QString::fromUtf16(u"Apply=应用"), QString::fromUtf16(u"Delay=延时"),
                     QString::fromUtf16(u"OK=确定")});
        const QString file = path(QStringLiteral("dn.local"));
        // SaveToFile writes the reference bytes; the editor's open and save must reproduce them.
        QVERIFY(set.SaveToFile(file));
        const QByteArray before = readAll(file);

        LanguageDesignController editor;
        QCOMPARE(editor.OpenLanguageFile(file), TuiLang::LoadResult::Loaded);
        QVERIFY(editor.save());
        QCOMPARE(readAll(file), before);

        // The shipped file too, when the build made one.
        const QString shipped = QStringLiteral(KV_PROGRAM_DIR "/dn.local");
        if (QFile::exists(shipped)) {
            const QString copy = path(QStringLiteral("shipped.local"));
            QVERIFY(QFile::copy(shipped, copy));
            LanguageDesignController again;
            QCOMPARE(again.OpenLanguageFile(copy), TuiLang::LoadResult::Loaded);
            QVERIFY(again.tabCount() > 0);
            QVERIFY(again.save());
            // The first save may rewrite values that showed the original. Only the second
            // open-and-save is required to keep every byte.
            LanguageDesignController twice;
            QCOMPARE(twice.OpenLanguageFile(copy), TuiLang::LoadResult::Loaded);
            const QByteArray saved = readAll(copy);
            QVERIFY(twice.save());
            QCOMPARE(readAll(copy), saved);
        }
    }

    void editsTheListOfOriginals() {
        TuiLang set;
        fillSmallSet(set);
        LanguageDesignController editor;
        editor.LoadLanguageAndCreateTranslateTabList(set);
        QCOMPARE(editor.addLanguage(QStringLiteral("040c")), LanguageDesignController::AddResult::Added);
        // The typed value exists only in the grid; the checks below show that adding an original
        // does not discard it.
        QVERIFY(editor.setTranslation(0, 3, QStringLiteral("Profil"))); // typed, not yet saved

        QString error;
        QVERIFY(editor.addConstText(QStringLiteral("Macro"), &error));
        QVERIFY(set.Original().contains(QStringLiteral("Macro")));
        // Every grid gets the row; what was typed stays; a new row shows the translation or the original.
        QCOMPARE(translations(editor, 0),
                 (Lines{"Apply=Anwenden", "Cancel=Abbrechen", "Macro=Macro", "OK=Gut", "Profile=Profil"}));
        // The French grid had no translations, yet its new row shows the original, unlike its
        // other empty rows.
        QCOMPARE(translations(editor, 2), (Lines{"Apply=", "Cancel=", "Macro=Macro", "OK=", "Profile="}));

        // Refused: an empty text, a duplicate, LF, CR and the Unicode line separator. Each refusal
        // must also set an error message.
        for (const QString& refused : {QString(), QStringLiteral("Macro"), QStringLiteral("Two\nlines"),
                                       QStringLiteral("Two\rlines"), QString::fromUtf16(u"A\u2028B")}) {
            error.clear();
            QVERIFY2(!editor.addConstText(refused, &error), qPrintable(refused));
            QVERIFY(!error.isEmpty());
        }
        // Four originals plus "Macro": none of the refused texts reached the set.
        QCOMPARE(set.Original().count(), 5);

        // Deleting a row's original shifts the rows below it up in every grid.
        editor.setCurrentTab(1);
        QVERIFY(editor.deleteConstText(1)); // "Cancel"
        QCOMPARE(set.Original().items(), (Lines{"Apply", "Macro", "OK", "Profile"}));
        QCOMPARE(translations(editor, 0),
                 (Lines{"Apply=Anwenden", "Macro=Macro", "OK=Gut", "Profile=Profil"}));
        QCOMPARE(translations(editor, 2), (Lines{"Apply=", "Macro=Macro", "OK=", "Profile="}));
        // After the deletion four rows remain, so index 4 and -1 are both out of range.
        QVERIFY(!editor.deleteConstText(4));
        QVERIFY(!editor.deleteConstText(-1));
    }

    void takesATextList() {
        TuiLang set;
        fillSmallSet(set);
        LanguageDesignController editor;
        editor.LoadLanguageAndCreateTranslateTabList(set);
        // Tab 1, row 0 is Chinese "Apply".
        QVERIFY(editor.setTranslation(1, 0, QStringLiteral("typed"))); // 0804 "Apply"
        editor.setCurrentTab(0);

        // The list replaces the originals and sets the selected language's translations; a line
        // without an original is skipped, an empty translation removes the line.
        QVERIFY(editor.applyTextList(QStringLiteral("Apply=Anwenden!\r\nno original here\n=lost\n"
                                                    "Save=Speichern\rOK=\nProfile=Profil")));
        // Cancel is gone and Save is added, kept in sorted order.
        QCOMPARE(set.Original().items(), (Lines{"Apply", "OK", "Profile", "Save"}));
        // The German table keeps its Cancel line although Cancel is no longer an original. OK's
        // line is removed by the empty translation.
        QCOMPARE(set.GetLangTable(QStringLiteral("0407"))->items(),
                 (Lines{"Apply=Anwenden!", "Cancel=Abbrechen", "Profile=Profil", "Save=Speichern"}));
        // With no OK line in the German table, the grid shows the original for that row.
        QCOMPARE(translations(editor, 0),
                 (Lines{"Apply=Anwenden!", "OK=OK", "Profile=Profil", "Save=Speichern"}));
        // Other grids keep what they showed and get the new rows.
        QCOMPARE(translations(editor, 1),
                 (Lines{"Apply=typed", "OK=OK", QString::fromUtf16(u"Profile=配置"), "Save=Save"}));

        // For a language not yet in the set only its grid takes the translations.
        QCOMPARE(editor.addLanguage(QStringLiteral("0410")), LanguageDesignController::AddResult::Added);
        QVERIFY(editor.applyTextList(QStringLiteral("Apply=Applica\nOK=")));
        QCOMPARE(set.Resources().indexOf(QStringLiteral("0410")), -1);
        QCOMPARE(translations(editor, 2), (Lines{"Apply=Applica", "OK=OK"}));
        // Saving rebuilds the set from the tabs, so 0410 now gets a table, including the "OK=OK"
        // its grid showed.
        QVERIFY(editor.save());
        QCOMPARE(set.GetLangTable(QStringLiteral("0410"))->items(), (Lines{"Apply=Applica", "OK=OK"}));

        // A controller with no language set refuses the list.
        LanguageDesignController none;
        QVERIFY(!none.applyTextList(QStringLiteral("A=B")));
    }

    void refusesWhatWouldDamageTheFile() {
        TuiLang set;
        fillSmallSet(set);
        const QString file = path(QStringLiteral("dn.local"));
        // Known contents to prove that a refused or failed save leaves the file as it was.
        QVERIFY(kv::writeFileAtomically(file, "previous"));
        LanguageDesignController editor;
        editor.LoadLanguageAndCreateTranslateTabList(set);

        // A translation with a line break: nothing changes, neither the set nor the file.
        QVERIFY(editor.setTranslation(0, 0, QStringLiteral("Two\r\nlines")));
        QString error;
        QVERIFY(!editor.save(&error));
        QVERIFY(error.contains(QStringLiteral("line break")));
        QCOMPARE(readAll(file), QByteArray("previous"));
        // Still four tables: a refused save does not rebuild the set.
        QCOMPARE(set.Resources().count(), 4);

        // A write that fails leaves the old file whole and says so.
        QVERIFY(editor.setTranslation(0, 0, QStringLiteral("Anwenden")));
        // The hook makes every atomic write fail, whatever the path.
        kv::setAtomicWriteFailure([](const QString&) { return true; });
        error.clear();
        QVERIFY(!editor.save(&error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(file), QByteArray("previous"));
        kv::setAtomicWriteFailure({});
        QVERIFY(editor.save(&error));
        // With the hook cleared, the same edits save, and the rebuilt set has only the two locale
        // tabs.
        QCOMPARE(languagesOf(file).size(), 2);

        // A controller with no set refuses to save and does not create the file.
        LanguageDesignController empty;
        empty.setFileName(path(QStringLiteral("none.local")));
        QVERIFY(!empty.save());
        QVERIFY(!QFile::exists(path(QStringLiteral("none.local"))));
    }

    void neverWritesOverADamagedFile() {
        TuiLang set;
        fillSmallSet(set);
        const QString file = path(QStringLiteral("dn.local"));
        QVERIFY(set.SaveToFile(file));
        QByteArray damaged = readAll(file);
        // Dropping the last three bytes turns a valid file into one the parser rejects.
        damaged.chop(3);
        QVERIFY(kv::writeFileAtomically(file, damaged));

        LanguageDesignController editor;
        QString error;
        QCOMPARE(editor.OpenLanguageFile(file, &error), TuiLang::LoadResult::Damaged);
        QVERIFY(!error.isEmpty());
        QCOMPARE(editor.tabCount(), 0);
        // After a damaged load the controller still offers an empty set, so edits are possible but
        // saving is blocked.
        QCOMPARE(editor.language()->Original().count(), 0);
        QVERIFY(editor.addConstText(QStringLiteral("Apply")));
        error.clear();
        QVERIFY(!editor.save(&error));
        QVERIFY(error.contains(QStringLiteral("damaged")));
        // The refusal leaves the damaged bytes exactly as they were.
        QCOMPARE(readAll(file), damaged);

        // A missing file is a new, empty set that save creates.
        LanguageDesignController fresh;
        const QString newFile = path(QStringLiteral("new.local"));
        QCOMPARE(fresh.OpenLanguageFile(newFile), TuiLang::LoadResult::Missing);
        QVERIFY(fresh.addConstText(QStringLiteral("Apply")));
        QCOMPARE(fresh.addLanguage(QStringLiteral("0804")), LanguageDesignController::AddResult::Added);
        // 0804 is the only tab, so it is tab 0; its row 0 is "Apply".
        QVERIFY(fresh.setTranslation(0, 0, QString::fromUtf16(u"应用")));
        QVERIFY(fresh.save());
        QCOMPARE(languagesOf(newFile),
                 (QList<QPair<QString, Lines>>{{"0804", {QString::fromUtf16(u"Apply=应用")}}}));

        // The component's file load: a damaged file changes nothing, a good one replaces the set.
        TuiLang target;
        fillSmallSet(target);
        // On a damaged file the target keeps all four of its tables.
        QCOMPARE(kv::ReplaceLanguagesFromFile(target, file, &error), TuiLang::LoadResult::Damaged);
        QCOMPARE(target.Resources().count(), 4);
        QCOMPARE(kv::ReplaceLanguagesFromFile(target, newFile, &error), TuiLang::LoadResult::Loaded);
        QCOMPARE(target.Resources().count(), 1);
        QCOMPARE(target.Original().items(), (Lines{"Apply"}));
        // A missing file leaves the set loaded just before unchanged.
        QCOMPARE(kv::ReplaceLanguagesFromFile(target, path(QStringLiteral("missing.local"))),
                 TuiLang::LoadResult::Missing);
        QCOMPARE(target.Resources().count(), 1);
    }

    void pagesTheTabRow() {
        TuiLang set;
        set.Original().add(QStringLiteral("OK"));
        LanguageDesignController editor;
        editor.LoadLanguageAndCreateTranslateTabList(set);
        // Ten locale languages, two more than one page shows.
        const char* ids[] = {"0401", "0402", "0403", "0404", "0405", "0406", "0407", "0408", "0409", "040a"};
        for (const char* id : ids)
            QCOMPARE(editor.addLanguage(QLatin1String(id)), LanguageDesignController::AddResult::Added);
        const auto visible = [&editor] {
            QList<int> shown;
            for (int i = 0; i < editor.tabCount(); ++i) {
                if (editor.tabVisible(i))
                    shown.append(i);
            }
            return shown;
        };
        QCOMPARE(visible().size(), 10); // all shown until the first re-paging
        // At the start the window is already at the first tab, so there is no previous page.
        QVERIFY(!editor.prevPage());
        // Each page step moves the window by one tab, and it shows eight tabs at a time.
        QVERIFY(editor.nextPage());
        QCOMPARE(visible(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
        QVERIFY(editor.nextPage());
        QCOMPARE(visible(), (QList<int>{2, 3, 4, 5, 6, 7, 8, 9}));
        // Tabs 2 to 9 end at the last tab, so no further step is possible.
        QVERIFY(!editor.nextPage());
        QCOMPARE(editor.firstVisibleTab(), 2);
        QVERIFY(editor.prevPage());
        QCOMPARE(editor.firstVisibleTab(), 1);

        // Deleting never leaves the window past the last full page.
        editor.setCurrentTab(9);
        QVERIFY(editor.deleteCurrentLanguage());
        QVERIFY(editor.deleteCurrentLanguage());
        QCOMPARE(visible(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
        QCOMPARE(editor.currentTab(), 7);
    }

    void windowDrivesTheEditor() {
        TuiLang set;
        fillSmallSet(set);
        kv::TdnLanguageDesignForm form;
        form.SetLanguageFileName(path(QStringLiteral("form.local")));
        form.LoadLanguageAndCreateTranslateTabList(set);
        // The window opens at a fixed size.
        QCOMPARE(form.size(), QSize(930, 508));
        QCOMPARE(form.TabControl1->count(), 2);
        QCOMPARE(form.TabControl1->tabText(1), QStringLiteral("Chinese (China)"));
        // The combo lists every editor locale, not only those in the set.
        QCOMPARE(form.LangCombo->count(), int(kv::EditorLocales().size()));
        QCOMPARE(form.Grid(0)->rowCount(), 4);
        QCOMPARE(form.Grid(0)->item(3, 1)->text(), QStringLiteral("Profile"));
        // Column 0 holds the original and cannot be edited; column 1 holds the translation.
        QVERIFY(!(form.Grid(0)->item(3, 0)->flags() & Qt::ItemIsEditable));
        QVERIFY(kv::TdnLanguage::LanguageForms().contains(&form)); // the editor follows language switches

        // Typing into a grid reaches the controller.
        form.Grid(0)->item(3, 1)->setText(QStringLiteral("Profil"));
        QCOMPARE(form.Controller().tab(0).rows[3].translation, QStringLiteral("Profil"));

        // Add a language from the locale list.
        form.LangCombo->setCurrentIndex(form.LangCombo->findData(QStringLiteral("040c")));
        QTest::mouseClick(form.BtnAddLanguage, Qt::LeftButton);
        QCOMPARE(form.TabControl1->count(), 3);
        QCOMPARE(form.TabControl1->currentIndex(), 2);
        // German already has tab 0, so this click only selects that tab in both the window and the
        // controller.
        form.LangCombo->setCurrentIndex(form.LangCombo->findData(QStringLiteral("0407")));
        QTest::mouseClick(form.BtnAddLanguage, Qt::LeftButton);
        QCOMPARE(form.TabControl1->count(), 3);
        QCOMPARE(form.TabControl1->currentIndex(), 0);
        QCOMPARE(form.Controller().currentTab(), 0);

        // Add an original text; then delete the selected row's one.
        form.TBConstText->setText(QStringLiteral("Macro"));
        // Every grid gets the row: the French grid goes from four rows to five.
        QTest::mouseClick(form.BTNADDConstText, Qt::LeftButton);
        QCOMPARE(form.Grid(2)->rowCount(), 5);
        // "Macro" sorts into row 2, which moves German "Profile" to row 4 with its typed text.
        QCOMPARE(form.Grid(0)->item(4, 1)->text(), QStringLiteral("Profil")); // typed text kept
        form.Grid(0)->setCurrentCell(2, 1);                                   // "Macro"
        QTest::mouseClick(form.BTNDELCONSTTEXT, Qt::LeftButton);
        QCOMPARE(form.Grid(1)->rowCount(), 4);
        // With "Macro" removed, row 2 of the Chinese grid is "OK" again.
        QCOMPARE(form.Grid(1)->item(2, 0)->text(), QStringLiteral("OK"));

        // The text list pop-up.
        form.TabControl1->setCurrentIndex(2);
        QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
        QVERIFY(form.PopupTextList->isVisible());
        QVERIFY(form.MemoTextList->toPlainText().isEmpty());
        form.MemoTextList->setPlainText(QStringLiteral("Apply=Appliquer\nCancel=Annuler"));
        QTest::mouseClick(form.BtnSaveTextList, Qt::LeftButton);
        QVERIFY(!form.PopupTextList->isVisible());
        // The list replaced the originals with Apply and Cancel, so the French grid has two rows.
        QCOMPARE(form.Grid(2)->rowCount(), 2);
        QCOMPARE(form.Grid(2)->item(1, 1)->text(), QStringLiteral("Annuler"));
        // Other grids keep what they showed for originals that remain.
        QCOMPARE(form.Grid(0)->item(0, 1)->text(), QStringLiteral("Anwenden"));

        // Delete the selected language.
        QTest::mouseClick(form.BtnDelet, Qt::LeftButton);
        QCOMPARE(form.TabControl1->count(), 2);
        QCOMPARE(form.TabControl1->currentIndex(), 1);

        // Saving writes the file and closes an editor opened for a set it does not own.
        form.show();
        QTest::mouseClick(form.sbtnsavelanguagetofile, Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(!form.isVisible());
        QCOMPARE(languagesOf(path(QStringLiteral("form.local"))).size(), 2);
    }

    void windowPagesItsTabs() {
        TuiLang set;
        set.Original().add(QStringLiteral("OK"));
        kv::TdnLanguageDesignForm form;
        form.LoadLanguageAndCreateTranslateTabList(set);
        for (const char* id :
             {"0401", "0402", "0403", "0404", "0405", "0406", "0407", "0408", "0409", "040a"}) {
            form.LangCombo->setCurrentIndex(form.LangCombo->findData(QLatin1String(id)));
            // Called directly instead of by a click, since only the tab count and paging matter
            // here.
            form.BtnAddLanguageClick();
        }
        QCOMPARE(form.TabControl1->count(), 10);
        QVERIFY(form.TabControl1->isTabVisible(0));
        QTest::mouseClick(form.BtnNextPage, Qt::LeftButton);
        // After one step forward, tabs 1 to 8 are visible; one step back restores 0 to 7.
        QVERIFY(!form.TabControl1->isTabVisible(0));
        QVERIFY(form.TabControl1->isTabVisible(8));
        QVERIFY(!form.TabControl1->isTabVisible(9));
        QTest::mouseClick(form.BtnPrevPage, Qt::LeftButton);
        QVERIFY(form.TabControl1->isTabVisible(0));
        QVERIFY(!form.TabControl1->isTabVisible(8));
    }

    void windowWithoutASetOpensTheProgramFoldersFile() {
        TuiLang set;
        fillSmallSet(set);
        // Written to dn.local in the program folder, which a window opened without a set loads on
        // show.
        QVERIFY(set.SaveToFile(path(QStringLiteral("dn.local"))));
        kv::TdnLanguageDesignForm form;
        form.show();
        QVERIFY(form.Controller().ownsLanguage());
        QCOMPARE(form.TabControl1->count(), 2);
        // Grid 1, row 1 is Chinese "Cancel".
        form.Grid(1)->item(1, 1)->setText(QStringLiteral("CANCEL-zh"));
        QTest::mouseClick(form.sbtnsavelanguagetofile, Qt::LeftButton);
        QVERIFY(form.isVisible()); // its own set: the editor stays open
        QVERIFY(languagesOf(path(QStringLiteral("dn.local")))[1].second.contains(
            QStringLiteral("Cancel=CANCEL-zh")));
    }

    void collectActionOpensTheEditorOnTheComponent() {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Main Title"));
        auto* label = new QLabel(QStringLiteral("Form Text"), &window);
        label->setToolTip(QStringLiteral("Form Hint"));
        auto* sceneRoot = new QWidget(&window);
        // The scene is attached to sceneRoot so the collect action finds the label text set
        // through it.
        new kv::UiScene(sceneRoot);
        kv::UiScene::setText(new QLabel(sceneRoot), QStringLiteral("SCENE TEXT"));
        auto* language = new kv::TdnLanguage(&window);

        QStringList shownOriginals;
        int shownTabs = -1;
        // ActivateLanguageDesign runs the editor modally and does not return until it closes. The
        // zero-delay timer runs inside that loop, finds the editor through activeModalWidget and
        // drives it; a failed QVERIFY inside it only returns from the lambda.
        QTimer::singleShot(0, [&] {
            auto* editor = qobject_cast<kv::TdnLanguageDesignForm*>(QApplication::activeModalWidget());
            QVERIFY(editor);
            shownOriginals = editor->Controller().language()->Original().items();
            editor->LangCombo->setCurrentIndex(editor->LangCombo->findData(QStringLiteral("0804")));
            editor->BtnAddLanguageClick();
            shownTabs = editor->TabControl1->count();
            editor->Grid(0)->item(0, 1)->setText(QStringLiteral("translated"));
            editor->BtnSaveClick(); // closes the editor
        });
        // Blocks until the lambda's save closes the editor.
        const int result =
            kv::ActivateLanguageDesign(*language, &window, path(QStringLiteral("collected.local")));
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(shownTabs, 1);
        // The window title, label text, tooltip and scene text all come from this window. "Mouse
        // Click" and "ms" are set nowhere in this test.
        for (const char* text : {"Main Title", "Form Text", "Form Hint", "SCENE TEXT", "Mouse Click", "ms"})
            QVERIFY2(shownOriginals.contains(QLatin1String(text)), text);
        // The editor's save rebuilt the component's set with only the added Chinese table.
        QCOMPARE(language->Resources().count(), 1);
        const auto languages = languagesOf(path(QStringLiteral("collected.local")));
        QCOMPARE(languages.size(), 1);
        QCOMPARE(languages[0].first, QStringLiteral("0804"));
        QCOMPARE(languages[0].second.size(), 1);
        // Only the ending is checked, because which original sorts into row 0 depends on the
        // collected texts.
        QVERIFY(languages[0].second[0].endsWith(QStringLiteral("=translated")));
    }

    void toolRefusesADamagedFile() {
        // The tool is looked up beside the program folder; the test is skipped when it has not
        // been built.
        const QString tool = QStringLiteral(KV_PROGRAM_DIR "/../tools/kvlangedit");
        if (!QFile::exists(tool))
            QSKIP("kvlangedit not built");
        const QString file = path(QStringLiteral("damaged.local"));
        // A few bytes that the tool must reject as a damaged language file.
        QVERIFY(kv::writeFileAtomically(file, QByteArray("\x05\x00\x00\x00", 4)));
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Disabling AddressSanitizer's leak check keeps leak reports from changing the exit codes
        // checked below.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        process.setProcessEnvironment(env);
        process.start(tool, {file});
        QVERIFY(process.waitForFinished(30000));
        // Exit code 1 and the "left as it is" message mark the refusal, and the file keeps its
        // four bytes.
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains("left as it is"));
        QCOMPARE(readAll(file), QByteArray("\x05\x00\x00\x00", 4));

        // Two arguments are refused with exit code 2.
        process.start(tool, {QStringLiteral("a"), QStringLiteral("b")});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 2);
    }
};

// QTEST_MAIN creates the QApplication that the widget tests need.
QTEST_MAIN(TestLanguageDesignForm)
#include "test_language_design_form.moc"
