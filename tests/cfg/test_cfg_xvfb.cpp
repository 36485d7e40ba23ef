// The configuration window on a real X server, where the offscreen platform would hide what a user
// meets: a private Xvfb (started and stopped here, by its pid), the pointer moved and clicked through
// XTest. A double-click on an assign button leaves the menu it opens untouched; the dialogs sit on the
// centre of the borderless main window; Chinese captions are drawn with glyphs, not boxes.
#include "CfgTestSupport.h"

#include "cfg/ComboKeyDialog.h"
#include "cfg/ConfirmDialog.h"
#include "cfg/FireKeyDialog.h"
#include "cfg/MacroManagerDialog.h"
#include "cfg/MessageDialog.h"
#include "cfg/NewMacroDialog.h"
#include "cfg/SingleKeyDialog.h"
#include "cfg/controls/BitmapStateButton.h"
#include "core/hook/HookLibraryApi.h"
#include "core/macro/MacroDatabase.h"
#include "skin/PopupMenu.h"
#include "skin/PopupMenuDisplay.h"
#include "skin/PopupMenuList.h"
#include "skin/PopupMenuWindow.h"
#include "skin/lang/LanguageComponent.h"
#include "skin/lang/TranslateEngine.h"
#include "support/XvfbServer.h"

#include "tests/hook/XTestInjector.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

using kvcfgtest::CfgFixture;

namespace {

const kvtest::XvfbServer* g_server = nullptr;

// Where the main window is put: the assignment menu (17 entries of 40 pixels) opened at any assign
// button fits below the pointer on the test screen.
const QPoint kWindowAt(100, 40);
const char* const kScreen = "1280x1400x24";

kv::TBUTTONFUNCINFO& rec(int b) {
    return kv::DM->FCurrentProfileInfo.ConfigInfo.ButtonFuncInfo[b];
}

void showWindow(kv::TKVCFGMAIN& w) {
    w.move(kWindowAt);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
}

QPoint centreOf(const QWidget* widget) {
    return widget->mapToGlobal(widget->rect().center());
}

QPoint entryCentre(const kv::TdnMenuItemsEx& level, int index) {
    kv::TdnMenuPopup* popup = level.Display() ? level.Display()->Popup() : nullptr;
    if (!popup || !popup->MenuBox().ItemByIndex(index))
        return {};
    return popup->mapToGlobal(
        popup->MenuBox().EntryRect(*popup->MenuBox().ItemByIndex(index)).center().toPoint());
}

// Text drawn in black on white, as large as the text needs.
QImage drawn(const QFont& font, const QString& text) {
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 8, metrics.height() + 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(4, 4 + metrics.ascent()), text);
    return image;
}

// The text with each character outside the Latin and general-punctuation blocks replaced by a code
// point that no font has: what the text looks like when its glyphs are missing.
QString missingGlyphsLike(const QString& text) {
    QString boxes = text;
    for (QChar& c : boxes)
        if (c.unicode() >= 0x2E80)
            c = QChar(0x0378);
    return boxes;
}

} // namespace

class TestCfgXvfb : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(g_server && g_server->running());
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QApplication::setQuitOnLastWindowClosed(false);
    }

    // The menu opens under the pointer at the first click; the second click of the double-click
    // must neither choose what lies there nor close the menu. A click after the pointer moved does
    // choose.
    void doubleClickOnAnAssignButtonChoosesNothing() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        showWindow(w);
        QStringList dialogs;
        kv::DialogResponderScope answer([&](QDialog& dialog) {
            dialogs << dialog.objectName();
            return kv::mrCancel;
        });
        const int b = 4; // "DPI +"
        QCOMPARE(rec(b).FunctionCode, 14);
        kvtest::XTestInjector pointer;
        QVERIFY(pointer.open(g_server->display()));
        const QPoint at = centreOf(w.AssignButtons[b]);
        pointer.moveTo(at.x(), at.y());
        QTest::qWait(100);

        pointer.clickButton(1);
        QTest::qWait(80); // a user's double-click: the menu is open when the second click comes
        pointer.clickButton(1);
        QTRY_VERIFY(w.DNMENUEX1->IsMenuOpen());
        QTest::qWait(400);
        QCOMPARE(rec(b).FunctionCode, 14);
        QVERIFY(w.DNMENUEX1->IsMenuOpen());
        QCOMPARE(dialogs, QStringList());

        // A third click at the same place is still no choice.
        pointer.clickButton(1);
        QTest::qWait(300);
        QCOMPARE(rec(b).FunctionCode, 14);
        QVERIFY(w.DNMENUEX1->IsMenuOpen());

        // The user moves to "DPI -" and clicks it.
        const QPoint target = entryCentre(w.DNMENUEX1->Items(), 14);
        QVERIFY(!target.isNull());
        pointer.moveTo(target.x(), target.y());
        QTest::qWait(100);
        pointer.clickButton(1);
        QTRY_COMPARE(rec(b).FunctionCode, 15);
        QTRY_VERIFY(!w.DNMENUEX1->IsMenuOpen());
        QCOMPARE(w.AssignButtons[b]->text(), kv::TranslateText(QStringLiteral("DPI -")));
    }

    // Every dialog of the window opens on the centre of the main window.
    void dialogsAreCentredOnTheMainWindow_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("message") << 0;
        QTest::newRow("confirmation") << 1;
        QTest::newRow("single key") << 2;
        QTest::newRow("combination") << 3;
        QTest::newRow("fire key") << 4;
        QTest::newRow("new macro") << 5;
        QTest::newRow("macro manager") << 6;
    }
    void dialogsAreCentredOnTheMainWindow() {
        QFETCH(int, kind);
        CfgFixture fx;
        // The key and macro dialogs load the hook library from the program folder.
        QVERIFY(QFile::copy(
            QStringLiteral(KV_PROGRAM_DIR "/") + QString::fromLatin1(kv::kHookLibraryFileName),
            fx.programDir() + QStringLiteral("/") + QString::fromLatin1(kv::kHookLibraryFileName)));
        kv::TKVCFGMAIN& w = fx.window();
        showWindow(w);
        QRect shown;
        kv::DialogResponderScope answer([&](QDialog& dialog) {
            if (shown.isNull() && QTest::qWaitForWindowExposed(&dialog))
                shown = dialog.frameGeometry();
            return kv::mrCancel;
        });
        kv::TSINGLEKEYINFO single{};
        kv::TCOMBOKEYINFO combo{};
        kv::TADVANCEDFIREKEYINFO fire{};
        QString name;
        bool needUpdate = false;
        switch (kind) {
        case 0:
            kv::ShowDialog(QStringLiteral("WARNING"), QStringLiteral("TEXT"));
            break;
        case 1:
            kv::ShowDialog2(QStringLiteral("WARNING"), QStringLiteral("A"), QStringLiteral("B"));
            break;
        case 2:
            kv::ShowSingleKeyDialog(single);
            break;
        case 3:
            kv::ShowComboDialog(combo);
            break;
        case 4:
            kv::ShowFireDialog(fire);
            break;
        case 5:
            kv::ShowCreateMacroDialog(name, QString());
            break;
        default:
            kv::ShowMacroManagerDialog(*w.FMacroSetClass, name, needUpdate);
            break;
        }
        QVERIFY(!shown.isNull());
        // Centres in whole pixels: half a pixel off where the widths' parities differ.
        const QPointF off = QRectF(shown).center() - QRectF(w.frameGeometry()).center();
        QVERIFY2(
            std::abs(off.x()) <= 0.5 && std::abs(off.y()) <= 0.5,
            qPrintable(QStringLiteral("%1 px right, %2 px down of the centre").arg(off.x()).arg(off.y())));
    }

    // A fresh machine has no font with Chinese glyphs: the captions would be drawn as boxes.
    void chineseCaptionsAreDrawnWithGlyphs_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("simplified") << QStringLiteral("0804");
        QTest::newRow("traditional") << QStringLiteral("0404");
    }
    void chineseCaptionsAreDrawnWithGlyphs() {
        QFETCH(QString, language);
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        showWindow(w);
        const int index = w.dnLanguage1->GetLanguageIndexByShortID(language);
        QVERIFY(index > 0);
        w.PopBoxLanguage->setCurrentIndex(index);

        // The assign button as the window paints it, against the same button showing missing glyphs.
        kv::TBitmapStateButton* button = w.AssignButtons[0];
        const QString caption = button->text();
        QVERIFY2(missingGlyphsLike(caption) != caption, qPrintable(caption));
        const QImage withCaption = button->grab().toImage();
        button->setText(missingGlyphsLike(caption));
        const QImage withBoxes = button->grab().toImage();
        button->setText(caption);
        QVERIFY2(withCaption != withBoxes, qPrintable(caption + QStringLiteral(" is drawn as boxes")));

        // The menu's entries, in the menu's font for the language.
        const QFont menuFont = w.DNMENUEX1->Parameters().ItemFont.toQFont();
        const QString entry = kv::TranslateText(w.DNMENUEX1->Items()[0].Caption());
        QVERIFY(drawn(menuFont, entry) != drawn(menuFont, missingGlyphsLike(entry)));
    }
};

int main(int argc, char** argv) {
    return kvtest::runOnPrivateXvfb(kScreen, [&](const kvtest::XvfbServer& server) {
        g_server = &server;
        QApplication app(argc, argv);
        TestCfgXvfb test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_cfg_xvfb.moc"
