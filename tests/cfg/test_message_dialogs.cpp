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
#include <QTest>
#include <QTimer>

namespace {

struct Seen {
    QString title;
    QString text;
    QString text2;
    QSize size;
    QSize textSize;
    QSize text2Size;
    bool okHasSkin = false;
    bool backHasSkin = false;
    bool globalSet = false;
};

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

    void dialogShowsItsTextsAtFixedSizes() {
        Seen seen;
        const QString longText = QString(QStringLiteral("A VERY LONG SENTENCE ")).repeated(40);
        kv::DialogResponderScope answer([&](QDialog& dialog) {
            seen.title = labelText(dialog, "LabelTitle");
            seen.text = labelText(dialog, "LabelText");
            seen.text2 = labelText(dialog, "LabelText2");
            seen.size = dialog.size();
            seen.textSize = dialog.findChild<QLabel*>(QStringLiteral("LabelText"))->size();
            if (auto* second = dialog.findChild<QLabel*>(QStringLiteral("LabelText2")))
                seen.text2Size = second->size();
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
        QCOMPARE(seen.textSize, QSize(284, 96));
        QVERIFY(seen.okHasSkin);
        QVERIFY(seen.backHasSkin);

        QCOMPARE(kv::ShowDialog2(QStringLiteral("RESET ALL PROFILES"), QStringLiteral("FIRST"), QString()),
                 1);
        QCOMPARE(seen.title, QStringLiteral("RESET ALL PROFILES"));
        QCOMPARE(seen.text, QStringLiteral("FIRST"));
        QCOMPARE(seen.text2, QString());
        QCOMPARE(seen.textSize, QSize(301, 46));
        QCOMPARE(seen.text2Size, QSize(280, 40));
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
            << kv::DamagedImageMessage(folder + longName, folder + longName + QStringLiteral(".bad"))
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
        if (!refused.isEmpty()) {
            // As MouseMissingMessage puts it together for APPLY.
            std::vector<kv::TdnHIDInaccessibleDevice> devices;
            for (const QString& node : refused)
                devices.push_back({node, 0x1D57, 0xFA60});
            text = kv::InaccessibleDevicesText(
                kv::TranslateText(QString::fromLatin1(kv::kMouseNotPermittedText)),
                kv::TranslateText(QString::fromLatin1(kv::kMouseNotPermittedDeviceText)), devices);
        }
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
