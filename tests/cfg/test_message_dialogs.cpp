// The message and confirmation dialogs: results, texts, sizes, skin, answering without a screen, the
// layout of long texts.
#include "CfgTestSupport.h"

#include "cfg/ConfirmDialog.h"
#include "cfg/DamagedImagesReport.h"
#include "cfg/MessageDialog.h"
#include "cfg/MouseMissingMessage.h"
#include "cfg/controls/WrappingLabel.h"
#include "core/device/HidTransport.h"
#include "platform/UserPaths.h"
#include "skin/lang/LanguageComponent.h"
#include "skin/lang/TranslateEngine.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <vector>

namespace {

struct Seen {
    QString title;
    QString text;
    QString text2;
    QSize size;
    QRect textBox; // where a text is shown in the dialog: its label, or the scroll area holding it
    QRect text2Box;
    bool okHasSkin = false;
    bool backHasSkin = false;
    bool globalSet = false;
};

QRect textBox(QDialog& dialog, const char* name) {
    auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
    if (label == nullptr)
        return QRect();
    QWidget* box = label->parentWidget() == &dialog ? label : label->parentWidget()->parentWidget();
    return QRect(box->mapTo(&dialog, QPoint(0, 0)), box->size());
}

QString labelText(QDialog& dialog, const char* name) {
    auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

// A label's text as the dialog shows it: its lines as they are drawn.
struct ShownText {
    QString text;
    QSize size;
    int pixelSize = 0;
    QList<kv::TWrappingLabel::Line> lines;
};

ShownText shownText(QDialog& dialog, const QString& name) {
    ShownText shown;
    auto* label = dialog.findChild<QLabel*>(name);
    if (!label)
        return shown;
    shown.text = label->text();
    shown.size = label->size();
    shown.pixelSize = label->font().pixelSize();
    if (auto* wrapping = qobject_cast<kv::TWrappingLabel*>(label))
        shown.lines = wrapping->Lines();
    return shown;
}

bool isPathCharacter(QChar c) {
    return (c.unicode() < 0x80 && c.isLetterOrNumber()) || QStringLiteral("._-~").contains(c);
}

// The APPLY warning for a mouse refused on these device nodes, as MouseMissingMessage puts it together.
QString refusedDevicesText(const QStringList& nodes) {
    std::vector<kv::TdnHIDInaccessibleDevice> devices;
    for (const QString& node : nodes)
        devices.push_back({node, 0x1D57, 0xFA60});
    return kv::InaccessibleDevicesText(
        kv::TranslateText(QString::fromLatin1(kv::kMouseNotPermittedText)),
        kv::TranslateText(QString::fromLatin1(kv::kMouseNotPermittedDeviceText)), devices);
}

QStringList hidrawNodes(int count, int first = 0) {
    QStringList nodes;
    for (int n = first; n < first + count; ++n)
        nodes << QStringLiteral("/dev/hidraw%1").arg(n);
    return nodes;
}

// What a user reads of a message label: the lines wholly in sight as the dialog opens, and then, where
// the text has a scroll bar, after each press of the Down key in it, until the text no longer moves.
// Missing lines are listed as "<line number>: <text>".
QStringList linesOutOfSight(kv::TWrappingLabel* label) {
    const QList<kv::TWrappingLabel::Line> lines = label->Lines();
    QList<bool> seen(lines.size(), false);
    QWidget* window = label->window();
    QAbstractScrollArea* scrolling = nullptr;
    for (QWidget* w = label->parentWidget(); w != nullptr && scrolling == nullptr; w = w->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w);
            area && area->verticalScrollBar()->isVisible())
            scrolling = area;
    for (int press = 0; press < 500; ++press) {
        const QRegion visible = label->visibleRegion();
        for (int i = 0; i < lines.size(); ++i)
            if ((QRegion(lines[i].Bounds.toAlignedRect()) - visible).isEmpty())
                seen[i] = true;
        if (scrolling == nullptr)
            break;
        const QPoint before = label->mapTo(window, QPoint(0, 0));
        if (!(scrolling->focusPolicy() & Qt::ClickFocus))
            break; // no key reaches it
        QTest::keyClick(scrolling, Qt::Key_Down);
        if (label->mapTo(window, QPoint(0, 0)) == before)
            break;
    }
    QStringList missing;
    for (int i = 0; i < lines.size(); ++i)
        if (!seen[i])
            missing << QStringLiteral("%1: %2").arg(i + 1).arg(lines[i].Text);
    return missing;
}

// Whether a control of the dialog shows whole: nothing covers it and nothing of it lies outside.
bool wholeInSight(QWidget* widget) {
    return (QRegion(widget->rect()) - widget->visibleRegion()).isEmpty();
}

} // namespace

class TestMessageDialogs : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<kv::ImageDataBaseScope> m_images;

private slots:
    void initTestCase() {
        kv::paths::setProgramDirOverride(kvtest::programDir());
        m_images = std::make_unique<kv::ImageDataBaseScope>();
        kv::ImageDataBase()->SetImageBasePath(kvtest::programDir() + QStringLiteral("/images/0409"));
    }

    void cleanupTestCase() {
        m_images.reset();
        kv::paths::setProgramDirOverride(QString());
    }

    void buttonsGiveTheirResults_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("expected");
        QTest::newRow("OK") << QStringLiteral("BTNOK") << 1;
        QTest::newRow("CANCEL") << QStringLiteral("BTNCANCEL") << 2;
        QTest::newRow("closed another way") << QString() << 2;
    }

    void buttonsGiveTheirResults() {
        QFETCH(QString, button);
        QFETCH(int, expected);
        for (int kind = 0; kind < 2; ++kind) {
            Seen seen;
            kv::DialogResponderScope answer([&](QDialog& dialog) {
                seen.title = labelText(dialog, "LabelTitle");
                seen.text = labelText(dialog, "LabelText");
                seen.size = dialog.size();
                seen.globalSet = kind == 0 ? kv::FrmDialog == &dialog : kv::FrmDialog2 == &dialog;
                if (button.isEmpty()) {
                    dialog.reject();
                } else {
                    auto* target = dialog.findChild<kv::TBitmapStateButton*>(button);
                    if (!target)
                        return -1;
                    QTest::mouseClick(target, Qt::LeftButton);
                }
                return 0;
            });
            const int result = kind == 0 ? kv::ShowDialog(QStringLiteral("WARNING"), QStringLiteral("TEXT"))
                                         : kv::ShowDialog2(QStringLiteral("WARNING"), QStringLiteral("A"),
                                                           QStringLiteral("B"));
            QCOMPARE(result, expected);
            QCOMPARE(seen.title, QStringLiteral("WARNING"));
            QCOMPARE(seen.size, QSize(478, 292));
            QVERIFY(seen.globalSet);
            QVERIFY(kv::FrmDialog == nullptr && kv::FrmDialog2 == nullptr);
        }
    }

    // The dialogs keep their size and their parts; a text too long for its box even at the smallest font
    // takes the room down to the buttons (and scrolls there).
    void dialogsKeepTheirSizeAndShowTheirTexts() {
        Seen seen;
        const QString longText = QString(QStringLiteral("A VERY LONG SENTENCE ")).repeated(40);
        kv::DialogResponderScope answer([&](QDialog& dialog) {
            seen.title = labelText(dialog, "LabelTitle");
            seen.text = labelText(dialog, "LabelText");
            seen.text2 = labelText(dialog, "LabelText2");
            seen.size = dialog.size();
            seen.textBox = textBox(dialog, "LabelText");
            seen.text2Box = textBox(dialog, "LabelText2");
            auto* ok = dialog.findChild<kv::TBitmapStateButton*>(QStringLiteral("BTNOK"));
            seen.okHasSkin =
                ok && !ok->Bitmap().isNull() && !ok->BitmapHot().isNull() && !ok->BitmapDown().isNull();
            auto* back = dialog.findChild<kv::TImageControl*>(QStringLiteral("ImageBack"));
            seen.backHasSkin = back && !back->Bitmap().isNull();
            const bool parts = dialog.findChild<QWidget*>(QStringLiteral("Btnimage")) &&
                               dialog.findChild<QWidget*>(QStringLiteral("sdf234234"));
            auto* hidden = dialog.findChild<QWidget*>(QStringLiteral("BitmapStateButton1"));
            return parts && hidden && !hidden->isVisible() ? kv::mrOk : -1;
        });

        QCOMPARE(kv::ShowDialog(QStringLiteral("TITLE"), longText), 1);
        QCOMPARE(seen.title, QStringLiteral("TITLE"));
        QCOMPARE(seen.text, longText);
        QCOMPARE(seen.text2, QStringLiteral("<missing>"));
        QCOMPARE(seen.size, QSize(478, 292));
        QCOMPARE(seen.textBox, QRect(112, 84, 284, 226 - 8 - 84));
        QVERIFY(seen.okHasSkin);
        QVERIFY(seen.backHasSkin);

        QCOMPARE(kv::ShowDialog2(QStringLiteral("RESET ALL PROFILES"), QStringLiteral("FIRST"), QString()),
                 1);
        QCOMPARE(seen.title, QStringLiteral("RESET ALL PROFILES"));
        QCOMPARE(seen.text, QStringLiteral("FIRST"));
        QCOMPARE(seen.text2, QString());
        QCOMPARE(seen.textBox, QRect(112, 80, 301, 46));
        QCOMPARE(seen.text2Box, QRect(112, 132, 280, 40));
        QCOMPARE(seen.size, QSize(478, 292));
    }

    void textsAreShownTranslated() {
        kv::TdnLanguage language;
        language.SetLang(QStringLiteral("0804"));
        QString title;
        QString ok;
        kv::DialogResponderScope answer([&](QDialog& dialog) {
            title = labelText(dialog, "LabelTitle");
            ok = dialog.findChild<kv::TBitmapStateButton*>(QStringLiteral("BTNOK"))->text();
            return kv::mrCancel;
        });
        QCOMPARE(kv::ShowDialog(QStringLiteral("WARNING"),
                                QStringLiteral("GAMING MOUSE PROFILE VERSION INCORRECT!")),
                 2);
        QCOMPARE(title, kv::TranslateText(QStringLiteral("WARNING")));
        QVERIFY(title != QStringLiteral("WARNING"));
        QCOMPARE(ok, kv::TranslateText(QStringLiteral("OK")));
        // A text the caller translated already shows as it is.
        QCOMPARE(kv::ShowDialog(kv::TranslateText(QStringLiteral("WARNING")), QStringLiteral("X")), 2);
        QCOMPARE(title, kv::TranslateText(QStringLiteral("WARNING")));
        language.SetLang(QStringLiteral("en"));
    }

    // Texts with a word longer than a line (a long file name) and Chinese texts with device paths, in
    // both dialogs: the lines stay inside the fixed box (the font shrinks, not below 10 pixels), no
    // character is lost, and a path's first folder is never torn from its leading "/".
    void longTextsAreBrokenInsideTheBox_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("twoTexts");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("refused"); // else the warning of APPLY for these device nodes
        const QString folder = QStringLiteral("/home/someone/Documents/Profile/");
        const QString longName =
            QStringLiteral("ProfileForTheLongEveningTournamentOnTheThirdOfMarchWithAllMacrosAndLights.pfd");
        QTest::newRow("a damaged file with a long name")
            << QStringLiteral("en") << false
            << kv::DamagedImageMessage({folder + longName, folder + longName + QStringLiteral(".bad")})
            << QStringList();
        QTest::newRow("a damaged file with a long name that a save wrote over")
            << QStringLiteral("en") << false
            << kv::DamagedImageMessage({folder + longName, folder + longName + QStringLiteral(".bad"), true})
            << QStringList();
        QTest::newRow("a long name in the confirmation")
            << QStringLiteral("en") << true << QStringLiteral("LOAD ") + longName + QStringLiteral("?")
            << QStringList();
        // Where a plain word wrap leaves the "/" of the first, or of the second, path at a line's end.
        QTest::newRow("two paths in Traditional Chinese")
            << QStringLiteral("0404") << false << QString()
            << QStringList{QStringLiteral("/dev/hidraw3"), QStringLiteral("/dev/hidraw12")};
        QTest::newRow("two paths in Simplified Chinese")
            << QStringLiteral("0804") << false << QString()
            << QStringList{QStringLiteral("/dev/hidraw105"), QStringLiteral("/dev/hidraw12")};
    }

    void longTextsAreBrokenInsideTheBox() {
        QFETCH(QString, language);
        QFETCH(bool, twoTexts);
        QFETCH(QString, text);
        QFETCH(QStringList, refused);
        kv::TdnLanguage languages;
        languages.SetLang(language);
        if (!refused.isEmpty())
            text = refusedDevicesText(refused);
        ShownText shown;
        kv::DialogResponderScope answer([&](QDialog& dialog) {
            shown = shownText(dialog, QStringLiteral("LabelText"));
            return kv::mrOk;
        });
        QCOMPARE(twoTexts ? kv::ShowDialog2(QStringLiteral("WARNING"), text, QString())
                          : kv::ShowDialog(QStringLiteral("WARNING"), text),
                 1);
        languages.SetLang(QStringLiteral("en"));

        QCOMPARE(shown.text, text);
        QVERIFY(shown.pixelSize >= 10);
        QVERIFY(shown.lines.size() > 1);
        QString joined;
        for (int i = 0; i < shown.lines.size(); ++i) {
            const kv::TWrappingLabel::Line& line = shown.lines[i];
            QVERIFY2(line.Bounds.left() >= 0 && line.Bounds.right() <= shown.size.width(),
                     qPrintable(line.Text));
            QVERIFY2(line.Bounds.bottom() <= shown.size.height(), qPrintable(line.Text));
            joined += line.Text;
            // A line may end with a "/" inside a path ("/dev/"), not with the one a path starts with.
            const QString end = line.Text.trimmed().remove(QChar(0x200B));
            if (i + 1 < shown.lines.size() && end.endsWith(QLatin1Char('/')))
                QVERIFY2(end.size() > 1 && isPathCharacter(end.at(end.size() - 2)),
                         qPrintable(line.Text + QStringLiteral(" | ") + shown.lines[i + 1].Text));
        }
        QCOMPARE(joined, text);
    }

    // Texts that do not fit the text's box even at the smallest font, in the warning and in the
    // confirmation (first or second text): every line can be read whole, at once or by scrolling the
    // text with the Down key (nothing of it lies right of the column), and the buttons stay whole in
    // sight.
    void noLineOfALongMessageIsCut_data() {
        QTest::addColumn<int>("dialogKind"); // 0 the warning, 1 the confirmation's first text, 2 its second
        QTest::addColumn<QString>("text");
        QTest::newRow("six refused device nodes") << 0 << refusedDevicesText(hidrawNodes(6, 10));
        const QString settings = QStringLiteral(
            "/home/jean-baptiste.delacroix-montgomery/.var/app/io.github.kvmouse.Configuration/config/"
            "settings-restored-from-the-old-laptop-in-march/desktop-and-input-devices/gaming-mice/kvmouse/"
            "registry/hkey_current_user/software/radizidudozada/");
        QTest::newRow("a damaged setting group under a long settings path")
            << 0
            << kv::DamagedImageMessage({settings + QStringLiteral("profilesettinggroup.pfd.bin"),
                                        settings + QStringLiteral("profilesettinggroup.pfd.bad.bin")});
        QTest::newRow("forty refused device nodes") << 0 << refusedDevicesText(hidrawNodes(40));
        // A folder whose name (90 characters, no blank) is wider than the text's column: its lines break
        // inside the name, and none runs past the column's right edge where nothing scrolls sideways.
        const QString wideName = QStringLiteral("TournamentProfiles").repeated(5);
        const QString wideSettings = QStringLiteral("/home/") + wideName +
                                     QStringLiteral("/.var/app/io.github.kvmouse.Configuration/config/"
                                                    "settings-restored-from-the-old-laptop-in-march/kvmouse/"
                                                    "registry/hkey_current_user/software/") +
                                     wideName + QStringLiteral("/");
        QTest::newRow("a damaged setting group under folders with names wider than a line")
            << 0
            << kv::DamagedImageMessage({wideSettings + QStringLiteral("profilesettinggroup.pfd.bin"),
                                        wideSettings + QStringLiteral("profilesettinggroup.pfd.bad.bin")});
        const QString wideFolder =
            QStringLiteral("/home/someone/") + wideName + QStringLiteral("/Profile/MacroDB/");
        QTest::newRow("a folder with a name wider than a line in the confirmation's first text")
            << 1
            << kv::DamagedImageMessage({wideFolder + QStringLiteral("MacroSet.MSDB"),
                                        wideFolder + QStringLiteral("MacroSet.MSDB.bad")});
        QTest::newRow("a long first text of the confirmation") << 1 << refusedDevicesText(hidrawNodes(3));
        QTest::newRow("a long second text of the confirmation") << 2 << refusedDevicesText(hidrawNodes(6));
    }

    void noLineOfALongMessageIsCut() {
        QFETCH(int, dialogKind);
        QFETCH(QString, text);
        const QString name = dialogKind == 2 ? QStringLiteral("LabelText2") : QStringLiteral("LabelText");
        QStringList missing{QStringLiteral("<no label>")};
        QString shown;
        int pixelSize = 0;
        QString joined;
        QStringList buttonsCovered;
        kv::DialogResponderScope answer([&](QDialog& dialog) {
            auto* label = dialog.findChild<kv::TWrappingLabel*>(name);
            if (label == nullptr)
                return kv::mrOk;
            shown = label->text();
            pixelSize = label->font().pixelSize();
            for (const kv::TWrappingLabel::Line& line : label->Lines())
                joined += line.Text;
            missing = linesOutOfSight(label);
            for (const char* button : {"BTNOK", "BTNCANCEL"})
                if (auto* b = dialog.findChild<QWidget*>(QString::fromLatin1(button)); !b || !wholeInSight(b))
                    buttonsCovered << QString::fromLatin1(button);
            return kv::mrOk;
        });
        const int result = dialogKind == 0 ? kv::ShowDialog(QStringLiteral("WARNING"), text)
                           : dialogKind == 1
                               ? kv::ShowDialog2(QStringLiteral("WARNING"), text, QStringLiteral("SECOND"))
                               : kv::ShowDialog2(QStringLiteral("WARNING"), QStringLiteral("FIRST"), text);
        QCOMPARE(result, 1);
        QCOMPARE(shown, text);
        QCOMPARE(pixelSize, 10); // the smallest font first
        QCOMPARE(joined, text);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(" | "))));
        QVERIFY2(buttonsCovered.isEmpty(), qPrintable(buttonsCovered.join(QStringLiteral(", "))));
    }

    void modalRunWithoutResponder() {
        QVERIFY(!kv::HasDialogResponder());
        // The modal loop runs; the OK button ends it.
        QTimer::singleShot(0, [] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            if (auto* ok = modal->findChild<kv::TBitmapStateButton*>(QStringLiteral("BTNOK")))
                ok->click();
        });
        QTimer::singleShot(3000, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                static_cast<QDialog*>(modal)->done(99);
        });
        QCOMPARE(kv::ShowDialog(QStringLiteral("WARNING"), QStringLiteral("TEXT")), 1);
        // Escape closes it as CANCEL.
        QTimer::singleShot(0, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                QTest::keyClick(modal, Qt::Key_Escape);
        });
        QCOMPARE(kv::ShowDialog2(QStringLiteral("WARNING"), QStringLiteral("A"), QStringLiteral("B")), 2);
    }
};

QTEST_MAIN(TestMessageDialogs)
#include "test_message_dialogs.moc"
