// The configuration window's frame: start-up, its controls, tabs and views, language, help, the
// messages from the monitor.
#include "CfgTestSupport.h"

#include "cfg/ButtonAssign.h"
#include "cfg/controls/BitmapStateButton.h"
#include "cfg/controls/ColorBox.h"
#include "cfg/controls/ColorShape.h"
#include "cfg/controls/ControlProps.h"
#include "cfg/controls/ImageControl.h"
#include "cfg/controls/RadioButton.h"
#include "cfg/controls/TrackBar.h"
#include "core/ProgramMessages.h"
#include "core/SharedNames.h"
#include "core/macro/MacroClasses.h"
#include "core/settings/RecordStore.h"
#include "platform/ipc/WindowLink.h"
#include "skin/PopupMenu.h"
#include "skin/lang/LanguageComponent.h"
#include "skin/lang/TranslateEngine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>

using kvcfgtest::CfgFixture;
using kvcfgtest::CfgOptions;
using kvcfgtest::MonitorStandIn;

namespace {

int languageIndex(kv::TKVCFGMAIN& window, const QString& shortId) {
    return window.dnLanguage1->GetLanguageIndexByShortID(shortId);
}

} // namespace

// Nearly every slot builds its own CfgFixture, so windows, data modules and files do not carry
// over between slots. The exceptions are the pure helpers tested through static members, which
// need no fixture. QTest runs the private slots in declaration order and pairs each "_data" slot
// with the slot of the same name.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // Checks the state a first start leaves behind: the macro database file, the default set
    // holding Macro1 and Macro2, the global change flags cleared, the first tab pressed, and the
    // working profile's parameters copied into the global preview copies. Then it restarts on the
    // same folders to show that an existing database is reused.
    void startupCreatesTheDefaultMacroSetAndClearsTheFlags() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        const QString db = fx.home().documentsDir() + QStringLiteral("/Profile/MacroDB/MacroSet.MSDB");
        QVERIFY2(QFileInfo::exists(db), qPrintable(db));
        // The file is expected to be exactly one TdnMacroSetDb record long, so any change to that
        // struct's size changes the size this test expects.
        QCOMPARE(QFileInfo(db).size(), qint64(sizeof(kv::TdnMacroSetDb)));
        QCOMPARE(w.FMacroSetClass->CurrentMacroSetName(), QStringLiteral("DefaultMacroSet"));
        QCOMPARE(w.FMacroSetClass->GetMacroListNamesByMacroSetName(QStringLiteral("DefaultMacroSet")),
                 QStringList({QStringLiteral("Macro1"), QStringLiteral("Macro2")}));
        QCOMPARE(w.FCurrentMacro, 0);
        // FFirstPaint stays 1 until the window is first painted; selectTabAndViews waits for it to
        // drop to 0 after show().
        QCOMPARE(w.FFirstPaint, 1);
        // Both flags are process globals. Being false right after construction shows that loading
        // the profile into the controls did not count as a user edit.
        QVERIFY(!kv::SettingsChanged);
        QVERIFY(!kv::PollingRateChanged);
        QCOMPARE(w.TabControlMain->currentIndex(), 0);
        QVERIFY(w.BtnMainConfig->IsPressed());
        QVERIFY(w.ImageMouseLayoutFront->isVisibleTo(w.TabItemGeneral));
        QVERIFY(!w.LayoutButtonSetSide->isVisibleTo(w.TabItemGeneral));
        // The fixed size matches the main skin bitmap, which skinImagesAreLoaded checks is also
        // 801 by 638.
        QCOMPARE(w.size(), QSize(801, 638));
        QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
        // The working profile's mouse parameters and colour were taken over.
        const kv::TMOUSECONFIGINFO& config = fx.dm().FCurrentProfileInfo.ConfigInfo;
        // The field names differ between the two records: VWheelSpeed feeds WheelScrollLines and
        // PointerAcceleration feeds Acceleration, so a rename on either side must keep these
        // pairs.
        QCOMPARE(kv::MouseParamCopy.PointerSpeed, int(config.PointerSpeed));
        QCOMPARE(kv::MouseParamCopy.WheelScrollLines, int(config.VWheelSpeed));
        QCOMPARE(kv::MouseParamCopy.Acceleration, int(config.PointerAcceleration));
        QCOMPARE(kv::LEDPreviewCopy.R, config.LEDConfig.R);
        QCOMPARE(kv::LEDPreviewCopy.BREATH_SPEED, config.LEDConfig.BREATH_SPEED);
        // The profile paths of the current profile.
        const auto& entry = fx.dm().FProfileSettingGroup.ProfileSettingList[fx.dm().FProfileIndex];
        QCOMPARE(w.FProfilePath, entry.filePath());
        QCOMPARE(w.FMacroPath, entry.macroFolder());

        // A second start keeps the database as it is: an existing default set is not re-created.
        w.FMacroSetClass->CreateNewMacro(QStringLiteral("Macro3"));
        // Saving puts Macro3 on disk before the window is destroyed. A count of 3 after the
        // restart can therefore only come from the stored file being kept, not from the default
        // set being created again with its two macros.
        w.FMacroSetClass->SaveMacroSetDB();
        fx.destroyWindow();
        // The fixture keeps its home and program folders across destroyWindow and createWindow, so
        // the new window reads what the old one wrote.
        kv::TKVCFGMAIN& again = fx.createWindow();
        QCOMPARE(
            again.FMacroSetClass->GetMacroListNamesByMacroSetName(QStringLiteral("DefaultMacroSet")).size(),
            3);
    }

    // Only the data module is created first, so the exception can only come from the window's own
    // start. The window then cannot create its macro database folder.
    void aMacroDatabaseThatCannotBeMadeStopsTheStart() {
        CfgFixture fx(CfgOptions{.createWindow = false});
        fx.createDataModule();
        const QString folder = fx.home().documentsDir() + QStringLiteral("/Profile/MacroDB");
        QDir(folder).removeRecursively();
        // After removeRecursively, a regular file is written where the MacroDB folder should be,
        // so creating the folder and the database inside it must fail.
        QVERIFY(kvtest::writeFile(folder, "not a folder"));
        // After the throw, three checks confirm the half-built window left no trace: the global
        // window pointer, the dialog owner and the IPC class name must all find nothing.
        QVERIFY_THROWS_EXCEPTION(kv::EInOutError, fx.createWindow());
        // Nothing points at the window that never was, and the monitor cannot find it.
        QVERIFY(kv::KVCFGMAIN == nullptr);
        QVERIFY(kv::DialogOwner() == nullptr);
        QCOMPARE(kv::ipc::findWindow(QString::fromLatin1(kv::ConfigMainFormClass)), kv::ipc::WindowHandle(0));
    }

    // Each objectName must match exactly one child widget. A missing control and a duplicated name
    // both fail, and the message gives the name with the count found.
    void everyNamedControlExists() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        QCOMPARE(w.objectName(), QStringLiteral("TKVCFGMAIN"));
        QStringList widgets = {"ImageMain",
                               "BtnClose",
                               "BtnHelp",
                               "BTNMIN",
                               "PopBoxLanguage",
                               "TabControlMain",
                               "BtnMainConfig",
                               "BtnCPI",
                               "BtnColor",
                               "BtnUpdate",
                               "TrackPointSpeed",
                               "TrackAccele",
                               "TrackScrollSpeed",
                               "TrackMouseDBClick",
                               "Radio125",
                               "Radio250",
                               "Radio500",
                               "Radio1000",
                               "ListBoxMouseTest",
                               "ListBoxItemTest",
                               "ImageTest",
                               "ImageMouseLayoutFront",
                               "ImageMouseLayoutSide",
                               "BTNFrontView",
                               "BTNSIDEVIEW",
                               "LayoutButtonSetFront",
                               "LayoutButtonSetSide",
                               "sideButtonsScrollbox",
                               "Btnset9",
                               "BTNSIDEBUTTONUP",
                               "BTNSIDEBUTTONDOWN",
                               "ImageAcce",
                               "Imagescrollspeed",
                               "ImagePointerSpeed",
                               "Imagedbclickspeed",
                               "ImageCPI1X",
                               "image2x",
                               "Image3x",
                               "image4x",
                               "IMAGE5X",
                               "ImageCPI1Y",
                               "image2y",
                               "image3y",
                               "image4y",
                               "IMAGE5Y",
                               "ComboColorSelect",
                               "ImageMouseLayoutColor",
                               "RoundRect1",
                               "logopath",
                               "RectMouseColorLayoutBackColor",
                               "RadioLevelOff",
                               "RadioLevelLow",
                               "RadioLevelMid",
                               "RadioLevelHigh",
                               "RadioSPClose",
                               "RadioSPLow",
                               "RadioSPMid",
                               "RadioSPHigh",
                               "LabelVersion",
                               "lblwebsite",
                               "BtnApply",
                               "BtnCancel",
                               "BtnOK",
                               "BtnRestor",
                               "BtnLoad",
                               "BtnSave",
                               "BtnRestoreall",
                               "ProgressBarTime",
                               "SpinBox1"};
        // BtnSet9 is left out because that control is named "Btnset9" in the list above.
        // findChildren compares names exactly, so the different capital letter matters.
        for (int n = 1; n <= 18; ++n)
            if (n != 9)
                widgets << QStringLiteral("BtnSet%1").arg(n);
        // Each of the five indices n adds one name per numbered control family. For n = 3 that
        // gives "RectCPI3", "TrackCPI3X", "TxtCPI3YNum", "DPIL3", "BtnProfile3" and so on.
        for (int n = 1; n <= 5; ++n) {
            const QString s = QString::number(n);
            widgets << "RectCPI" + s << "BtnCPI" + s << "CheckCPI" + s << "TrackCPI" + s + "X"
                    << "TrackCPI" + s + "Y"
                    << "TxtCPI" + s + "XNum"
                    << "TxtCPI" + s + "YNum"
                    << "TextCPI" + s + "X"
                    << "TextCPI" + s + "Y"
                    << "DPIL" + s << "BtnProfile" + s;
        }
        // This adds Rectangle10 through Rectangle42, 33 names.
        for (int n = 10; n <= 42; ++n)
            widgets << QStringLiteral("Rectangle%1").arg(n);
        // Passing a name to findChildren searches recursively, so a control nested in a scroll
        // area or on a tab page is still found.
        for (const QString& name : widgets) {
            const QList<QWidget*> found = w.findChildren<QWidget*>(name);
            QVERIFY2(found.size() == 1,
                     qPrintable(name + QStringLiteral(": ") + QString::number(found.size())));
        }

        // Tags and fixed properties the setting areas rely on.
        for (int i = 0; i < 18; ++i)
            QCOMPARE(kv::Tag(w.AssignButtons[i]), i);
        // Every five-element array has its position as its Tag, except the CPI track bars. There
        // the Tag is the axis (0 for X, 1 for Y) and is shared by all five levels, while the level
        // is carried in the binding name "CPI1" to "CPI5".
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(kv::Tag(w.ProfileButtons[i]), i);
            QVERIFY(w.ProfileButtons[i]->StaysPressed());
            QCOMPARE(kv::Tag(w.BtnCPIn[i]), i);
            QCOMPARE(w.BtnCPIn[i]->text(), QStringLiteral("DPI%1").arg(i + 1));
            QVERIFY(w.BtnCPIn[i]->StaysPressed());
            QCOMPARE(kv::Tag(w.CheckCPI[i]), i);
            QCOMPARE(kv::Tag(w.TrackCPIX[i]), 0);
            QCOMPARE(kv::Tag(w.TrackCPIY[i]), 1);
            QCOMPARE(kv::BindingName(w.TrackCPIX[i]), QStringLiteral("CPI%1").arg(i + 1));
            QCOMPARE(w.TrackCPIX[i]->RotationAngle(), 180);
            QCOMPARE(kv::Tag(w.DPIL[i]), i);
            QCOMPARE(kv::GroupName(w.DPIL[i]), QStringLiteral("DPIINDEXSEL"));
        }
        // The four tab buttons are tagged 0 to 3, the same page indices that SelectTab accepts in
        // selectTabAndViews.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(kv::Tag(w.TabButtons[i]), i);
        // Radio500 is the third of the four rate radios listed as 125, 250, 500 and 1000, and its
        // Tag is 2. The grouping names tie the radios of each setting together.
        QCOMPARE(w.Radio500->Tag(), 2);
        QCOMPARE(kv::GroupName(w.Radio500), QStringLiteral("RadioPolling"));
        QCOMPARE(kv::GroupName(w.RadioLevelMid), QStringLiteral("Light"));
        QCOMPARE(kv::GroupName(w.RadioSPHigh), QStringLiteral("SPEED"));
        // These fixed ranges bound the values the track bars can report. The double-click bar runs
        // from 200 to 900, pointer speed tops out at 20 and acceleration at 3.
        QCOMPARE(w.TrackMouseDBClick->Min(), 200.0);
        QCOMPARE(w.TrackMouseDBClick->Max(), 900.0);
        QCOMPARE(w.TrackPointSpeed->Max(), 20.0);
        QCOMPARE(w.TrackAccele->Max(), 3.0);
        QCOMPARE(w.TrackScrollSpeed->Min(), 1.0);
        // Two colour swatches are compared with their fixed ARGB fill values, as shown.
        QCOMPARE(w.ColorSwatches[27]->FillColor(), QRgb(0xFFFE0000));
        QCOMPARE(w.ColorSwatches[29]->FillColor(), QRgb(0xFEFF6B01));
        // The colour box shows the working profile's colour (the light refresh at creation).
        const kv::TLEDCONFIG& led = fx.dm().FCurrentProfileInfo.ConfigInfo.LEDConfig;
        // Building the window refreshes the light preview, so the colour box already shows the
        // working profile's R, G and B with full alpha.
        QCOMPARE(w.ComboColorSelect->Color(), qRgba(led.R, led.G, led.B, 255));
        // The progress bar and the read-only spin box are hidden until used; isVisibleTo checks
        // this relative to the window, which need not be shown.
        QVERIFY(!w.ProgressBarTime->isVisibleTo(&w));
        QCOMPARE(w.ProgressBarTime->maximum(), 100);
        QVERIFY(!w.SpinBox1->isVisibleTo(&w));
        QVERIFY(w.SpinBox1->isReadOnly());
        QCOMPARE(w.SpinBox1->maximum(), 32);
        QCOMPARE(w.ListBoxMouseTest->size(), QSize(50, 50));
        QCOMPARE(w.LabelVersion->text(), QStringLiteral("VERSION: V1.0.CF"));
        QVERIFY(w.Glowlight && w.InnerGlowLight);
        // The test animation drives ImageTest's "RotateAngle" property for 1200 ms;
        // selectTabAndViews expects it to end at 360.
        QCOMPARE(w.FloatAnimationTest->duration(), 1200);
        QCOMPARE(w.FloatAnimationTest->propertyName(), QByteArray("RotateAngle"));

        // Non-visual components.
        QCOMPARE(w.TimerProcess->interval(), 100);
        // The timers are created with their intervals but are not running after construction.
        QVERIFY(!w.TimerProcess->isActive());
        QCOMPARE(w.Timer2->interval(), 500);
        QVERIFY(!w.Timer2->isActive());
        QVERIFY(w.dnHIDData1 && w.dnHIDEvent1 && w.dnSTDCommand1 && w.dnLanguage1);
        QStringList commands;
        // The command names are compared in order, so reordering the command list fails this test.
        for (int i = 0; i < w.dnCommandSetting1.Commands().Count(); ++i)
            commands << w.dnCommandSetting1.Commands()[i].Name();
        QCOMPARE(commands, QStringList({"SetButton", "SetCPI", "SetMouseParam", "SetProfileBtn", "SetReport",
                                        "SetLED"}));

        // The assignment menus with their identifiers.
        QVERIFY(w.DNMENUEX1 && w.dnMenuEx1111 && w.DNMENUEX12222);
        // The item IDs shown follow one pattern. A top item's ID is its index plus one (top[16] is
        // 17), and a sub-item's ID is 100 times that plus the sub-item index plus one: top[9],
        // sub-item 7 gives (9 + 1) * 100 + 7 + 1 = 1008.
        const kv::TdnMenuItemsEx& top = w.DNMENUEX1->Items();
        QCOMPARE(top.Count(), 17);
        QCOMPARE(top[0].Caption(), QStringLiteral("CLICK"));
        QCOMPARE(top[16].Caption(), QStringLiteral("DISABLE"));
        QCOMPARE(top[16].ItemID(), 17u);
        QCOMPARE(top[7].SubItems()[7].ItemID(), 808u);
        QCOMPARE(top[9].SubItems()[7].ItemID(), 1008u);
        QCOMPARE(top[9].SubItems()[7].Caption(), QStringLiteral("MUTE(MICROPHONE)"));
        QCOMPARE(w.dnMenuEx1111->Items()[9].SubItems()[8].ItemID(), 1009u);
        QCOMPARE(w.dnMenuEx1111->Items()[9].SubItems()[8].Caption(), QStringLiteral("Refresh"));
        QCOMPARE(w.DNMENUEX12222->Items()[12].SubItems()[0].ItemID(), 1301u);
        QCOMPARE(w.DNMENUEX12222->Items()[14].Caption(), QStringLiteral("REPORT RATE"));
    }

    // The macro submenu sits under top item 10 (ID 11). The manager is its first entry at 1101,
    // followed by one entry per macro of the current set, numbered "MACRO #n" by position.
    void macroEntryOfTheAssignmentMenu() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        const kv::TdnMenuItemsEx& macros = w.DNMENUEX1->Items()[10].SubItems();
        QCOMPARE(w.DNMENUEX1->Items()[10].ItemID(), 11u);
        QCOMPARE(macros.Count(), 3);
        QCOMPARE(macros[0].ItemID(), 1101u);
        QCOMPARE(macros[0].Caption(), QStringLiteral("MACRO MANAGER"));
        QCOMPARE(macros[1].ItemID(), 1102u);
        QCOMPARE(macros[1].Caption(), QStringLiteral("MACRO #1 <Macro1>"));
        QCOMPARE(macros[2].Caption(), QStringLiteral("MACRO #2 <Macro2>"));

        // Rebuilt from the current set, numbered from 1101 again.
        w.FMacroSetClass->DeleteMacro(QStringLiteral("Macro1"));
        // The test keeps the `macros` reference taken before the rebuild and reads the new entries
        // through it, so RefreshMacroMenu is expected to refill the same submenu object. After
        // Macro1 is deleted, Macro2 moves up to "#1" at 1102, because numbering follows list
        // position rather than the macro's name.
        w.RefreshMacroMenu();
        QCOMPARE(macros.Count(), 2);
        QCOMPARE(macros[1].ItemID(), 1102u);
        QCOMPARE(macros[1].Caption(), QStringLiteral("MACRO #1 <Macro2>"));
    }

    // SelectTab, the tab buttons and the front and side views are driven on a shown window,
    // because isVisible and painting depend on the window being exposed.
    void selectTabAndViews() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.SelectTab(2);
        QCOMPARE(w.TabControlMain->currentIndex(), 2);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(w.TabButtons[i]->IsPressed(), i == 2);
        // Out of range: nothing changes.
        w.SelectTab(4);
        // Indices 4 and -1 are outside the four pages, and the test expects both to be ignored,
        // leaving page 2 current.
        w.SelectTab(-1);
        QCOMPARE(w.TabControlMain->currentIndex(), 2);
        // A click on a tab button, also on the pressed one, shows its page and keeps it pressed.
        QTest::mouseClick(w.BtnCPI, Qt::LeftButton);
        QCOMPARE(w.TabControlMain->currentIndex(), 1);
        QVERIFY(w.BtnCPI->IsPressed() && !w.BtnColor->IsPressed());
        // A second click on the pressed tab button must not release it; tab buttons work like a
        // radio group, not a toggle.
        QTest::mouseClick(w.BtnCPI, Qt::LeftButton);
        QCOMPARE(w.TabControlMain->currentIndex(), 1);
        QVERIFY(w.BtnCPI->IsPressed());

        w.SelectTab(0);
        QTest::mouseClick(w.BTNSIDEVIEW, Qt::LeftButton);
        QVERIFY(w.LayoutButtonSetSide->isVisible() && w.ImageMouseLayoutSide->isVisible());
        QVERIFY(!w.LayoutButtonSetFront->isVisible() && !w.ImageMouseLayoutFront->isVisible());
        // The scroll range must exceed 28 so that one step down is not cut short by the range. The
        // down button then moves the bar by exactly 28, and the up button brings it back to 0.
        QScrollBar* bar = w.sideButtonsScrollbox->verticalScrollBar();
        QVERIFY(bar->maximum() > 28);
        QTest::mouseClick(w.BTNSIDEBUTTONDOWN, Qt::LeftButton);
        QCOMPARE(bar->value(), 28);
        QTest::mouseClick(w.BTNSIDEBUTTONUP, Qt::LeftButton);
        QCOMPARE(bar->value(), 0);
        QTest::mouseClick(w.BTNFrontView, Qt::LeftButton);
        QVERIFY(w.LayoutButtonSetFront->isVisible() && !w.LayoutButtonSetSide->isVisible());

        // The double-click test spins the image once; the first paint centred the test box.
        QTRY_COMPARE(w.FFirstPaint, 0);
        // The double click is sent only after the first paint has happened. The animation must be
        // running at once and must stop within five seconds, leaving the image at a full turn of
        // 360.
        QTest::mouseDClick(w.ImageTest, Qt::LeftButton);
        QCOMPARE(w.FloatAnimationTest->state(), QAbstractAnimation::Running);
        QTRY_COMPARE_WITH_TIMEOUT(w.FloatAnimationTest->state(), QAbstractAnimation::Stopped, 5000);
        QCOMPARE(w.ImageTest->RotateAngle(), 360.0);

        // Showing started (or raised) the monitor and cleared the polling flag.
        QCOMPARE(fx.monitorStarts(), 1);
    }

    void languageChangeTellsTheMonitorAndSetsTheMenuFont() {
        CfgOptions options;
        options.extraLanguages = {QStringLiteral("0411")};
        CfgFixture fx(options);
        kv::TKVCFGMAIN& w = fx.window();
        MonitorStandIn monitor;
        QVERIFY(monitor.listening());
        QCOMPARE(w.PopBoxLanguage->count(), w.dnLanguage1->Resources().count());

        const int zh = languageIndex(w, QStringLiteral("0804"));
        QVERIFY(zh > 0);
        // A value written by code into a number field must survive the language switch, while the
        // axis labels beside it are translated again.
        w.TxtCPIXNum[0]->setText(QStringLiteral("800")); // a value shown by code stays through a switch
        w.PopBoxLanguage->setCurrentIndex(zh);
        QCOMPARE(w.TxtCPIXNum[0]->text(), QStringLiteral("800"));
        QCOMPARE(w.TextCPIX[0]->text(), kv::TranslateText(QStringLiteral("X")));
        QCOMPARE(w.dnLanguage1->Lang(), QStringLiteral("0804"));
        QCOMPARE(w.DNMENUEX1->Parameters().ItemFont.Family, QStringLiteral("黑体"));
        // The stored language is the combo index, not the short ID, so the stored value is only
        // meaningful against the same language list.
        QCOMPARE(int(fx.dm().FAllProfileSettingInfo.CurrentLanguage), zh);
        // The language is saved at once: closing has nothing to ask about.
        QVERIFY(!kv::SettingsChanged);
        // Exactly one message is sent, not posted. It carries the new combo index in wParam and 0
        // in lParam.
        QCOMPARE(monitor.received().size(), std::size_t(1));
        QCOMPARE(monitor.received()[0].message, kv::WM_LANGUAGE_CHANGED);
        QCOMPARE(monitor.received()[0].wParam, std::int64_t(zh));
        QCOMPARE(monitor.received()[0].lParam, std::int64_t(0));
        QVERIFY(monitor.received()[0].sent);
        // Texts follow; no image folder for the language: the "0409" images.
        QCOMPARE(w.BtnApply->text(), kv::TranslateText(QStringLiteral("APPLY")));
        // This guards against an identity translation: if "APPLY" came back unchanged, the
        // comparison above would pass without any translation having happened.
        QVERIFY(w.BtnApply->text() != QStringLiteral("APPLY"));
        // No image folder exists for this language, so the image base path falls back to the
        // "0409" folder.
        QVERIFY(kv::ImageDataBase()->ImageBasePath().endsWith(QStringLiteral("/images/0409/")));
        // The macro menu was rebuilt with the translated words.
        QCOMPARE(w.DNMENUEX1->Items()[10].SubItems()[0].Caption(),
                 kv::TranslateText(QStringLiteral("MACRO MANAGER")));
        // The choice is stored: a new window starts in that language.
        fx.dm().LoadAllProfileInfoFromRegistry();
        // Reloading from the registry discards the in-memory value, so a match here shows the
        // index was written to storage and not only kept in memory.
        QCOMPARE(int(fx.dm().FAllProfileSettingInfo.CurrentLanguage), zh);

        // A language without a font of its own leaves the font; "0409" gives Verdana.
        w.PopBoxLanguage->setCurrentIndex(languageIndex(w, QStringLiteral("0411")));
        // A language with no font of its own keeps the previous family, but it still sends its
        // language message, which brings the count to two.
        QCOMPARE(w.DNMENUEX1->Parameters().ItemFont.Family, QStringLiteral("黑体"));
        QCOMPARE(monitor.received().size(), std::size_t(2));
        w.PopBoxLanguage->setCurrentIndex(languageIndex(w, QStringLiteral("0409")));
        QCOMPARE(w.DNMENUEX1->Parameters().ItemFont.Family, QStringLiteral("Verdana"));
        QCOMPARE(kv::TKVCFGMAIN::MenuFontFamilyForLanguage(QStringLiteral("0404")), QStringLiteral("黑体"));

        // The keyboard cannot change the language.
        const int before = w.PopBoxLanguage->currentIndex();
        // Arrow keys on the focused combo must not change the index. The message count staying at
        // three confirms that no change went out.
        QTest::keyClick(w.PopBoxLanguage, Qt::Key_Down);
        QTest::keyClick(w.PopBoxLanguage, Qt::Key_Up);
        QCOMPARE(w.PopBoxLanguage->currentIndex(), before);
        QCOMPARE(monitor.received().size(), std::size_t(3));
    }

    // For each of the two languages, every label and button whose text is plain ASCII must match
    // the neutral pattern. "800", "DPI3", "X" and "125HZ" pass, while an English word such as
    // "APPLY" is reported with its object name.
    void everyWordOfTheWindowIsTranslated() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        // Texts without words of a language: numbers, level and axis names, rates, the web address.
        const QRegularExpression neutral(
            QStringLiteral("^([^A-Za-z]*|DPI\\d?|DPI [+-]|X|Y|\\d+HZ|https?://\\S+)$"));
        for (const char* id : {"0804", "0404"}) {
            w.PopBoxLanguage->setCurrentIndex(languageIndex(w, QString::fromLatin1(id)));
            QCOMPARE(w.dnLanguage1->Lang(), QString::fromLatin1(id));
            QStringList untranslated;
            for (QWidget* control : w.findChildren<QWidget*>()) {
                QString text;
                if (auto* label = qobject_cast<QLabel*>(control))
                    text = label->text();
                else if (auto* button = qobject_cast<QAbstractButton*>(control))
                    text = button->text();
                // An empty text counts as ASCII because all_of over nothing is true. It then
                // matches the pattern's "[^A-Za-z]*" branch, so controls without text never fail.
                const bool english =
                    std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
                if (english && !neutral.match(text).hasMatch())
                    untranslated << control->objectName() + QStringLiteral(": ") + text;
            }
            QVERIFY2(untranslated.isEmpty(), qPrintable(QString::fromLatin1(id) + QStringLiteral(": ") +
                                                        untranslated.join(QStringLiteral(" | "))));
        }
    }

    void startsInTheStoredLanguage() {
        CfgFixture fx(CfgOptions{.createWindow = false});
        {
            // The block ends the reference's scope before destroyWindow, so the first window is
            // not touched through a stale reference afterwards.
            kv::TKVCFGMAIN& w = fx.createWindow();
            w.PopBoxLanguage->setCurrentIndex(languageIndex(w, QStringLiteral("0404")));
        }
        fx.destroyWindow();
        kv::TKVCFGMAIN& w = fx.createWindow();
        QCOMPARE(w.dnLanguage1->Lang(), QStringLiteral("0404"));
        QCOMPARE(w.PopBoxLanguage->currentIndex(), languageIndex(w, QStringLiteral("0404")));
        // Showing it did not count as a language change.
        QVERIFY(!kv::SettingsChanged);

        // A stored index beyond the list counts as the first language.
        fx.dm().FAllProfileSettingInfo.CurrentLanguage = 200;
        // Index 200 is set only in the data module's memory, beyond the language list. The next
        // window must fall back to index 0 and use that entry's short ID.
        fx.destroyWindow();
        kv::TKVCFGMAIN& other = fx.createWindow();
        QCOMPARE(other.PopBoxLanguage->currentIndex(), 0);
        QCOMPARE(other.dnLanguage1->Lang(), other.dnLanguage1->GetLanguageShortIDByIndex(0));
    }

    // Each row gives the configured "id=path" list, the current language ID and the path expected.
    // The rows show the lookup order: the language's own key first, then "0409", with keys
    // compared ignoring case.
    void helpEntryChoice_data() {
        QTest::addColumn<QStringList>("helpFiles");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected"); // "<none>": no entry
        const QStringList both = {QStringLiteral("0409=help/en.html"), QStringLiteral("0804=help/zh.html")};
        QTest::newRow("own language") << both << QStringLiteral("0804") << QStringLiteral("help/zh.html");
        QTest::newRow("fallback to 0409") << QStringList{QStringLiteral("0409=help/en.html")}
                                          << QStringLiteral("0804") << QStringLiteral("help/en.html");
        QTest::newRow("key case ignored") << QStringList{QStringLiteral("0C04=help/hk.html")}
                                          << QStringLiteral("0c04") << QStringLiteral("help/hk.html");
        QTest::newRow("no language file") << both << QString() << QStringLiteral("help/en.html");
        QTest::newRow("neither key") << QStringList{QStringLiteral("0411=help/ja.html")}
                                     << QStringLiteral("0804") << QStringLiteral("<none>");
        QTest::newRow("empty list") << QStringList{} << QStringLiteral("0409") << QStringLiteral("<none>");
    }

    void helpEntryChoice() {
        QFETCH(QStringList, helpFiles);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        const std::optional<QString> entry = kv::TKVCFGMAIN::HelpEntryForLanguage(helpFiles, language);
        QCOMPARE(entry.value_or(QStringLiteral("<none>")), expected);
    }

    // Relative paths are expected to resolve inside the program folder to a canonical local file
    // URL, and https and mailto values come back as URLs. The refused list covers escapes with
    // "..", an absolute path outside the folder, a link inside the folder that points outside,
    // other schemes, a host-less address, a missing file, a bare word and empty or blank text.
    void shellTargetsAreFilesOfTheProgramOrWebAddresses() {
        QTemporaryDir root;
        const QString program = root.filePath(QStringLiteral("prog"));
        QVERIFY(kvtest::writeFile(program + QStringLiteral("/help/en.html"), "<html/>"));
        QVERIFY(kvtest::writeFile(root.filePath(QStringLiteral("outside.html")), "<html/>"));
        // The link lies inside the program folder but points outside it. It is refused, so the
        // check must go by the resolved target, not by where the name sits.
        QVERIFY(QFile::link(root.filePath(QStringLiteral("outside.html")),
                            program + QStringLiteral("/link.html")));

        // The lambda fixes the program folder, so each check below varies only the value.
        auto target = [&](const QString& value) { return kv::TKVCFGMAIN::ShellTarget(value, program); };
        QCOMPARE(target(QStringLiteral("help/en.html")),
                 std::optional<QUrl>(QUrl::fromLocalFile(
                     QFileInfo(program + QStringLiteral("/help/en.html")).canonicalFilePath())));
        QCOMPARE(target(QStringLiteral("https://kvmouse.example/help")),
                 std::optional<QUrl>(QUrl(QStringLiteral("https://kvmouse.example/help"))));
        QCOMPARE(target(QStringLiteral("mailto:support@kvmouse.example")),
                 std::optional<QUrl>(QUrl(QStringLiteral("mailto:support@kvmouse.example"))));
        // Files outside the program folder, other schemes and bare words open nothing.
        for (const QString& refused :
             {QStringLiteral("../outside.html"), root.filePath(QStringLiteral("outside.html")),
              QStringLiteral("link.html"), QStringLiteral("file:///etc/passwd"),
              QStringLiteral("javascript:alert(1)"), QStringLiteral("http://"),
              QStringLiteral("help/missing.html"), QStringLiteral("notepad"), QString(),
              QStringLiteral("   ")})
            QVERIFY2(!target(refused), qPrintable(refused));
    }

    void helpButtonOpensTheEntryOfTheLanguage() {
        CfgOptions options;
        // HelpFiles lists only "0409", so choosing "0804" below must fall back to the English
        // entry.
        options.configIni = "[options]\nprofileFolder=Profile\n[HelpFiles]\n0409=help/en.html\n";
        CfgFixture fx(options);
        QVERIFY(kvtest::writeFile(fx.programDir() + QStringLiteral("/help/en.html"), "<html/>"));
        kv::TKVCFGMAIN& w = fx.window();
        w.PopBoxLanguage->setCurrentIndex(languageIndex(w, QStringLiteral("0804")));
        QTest::mouseClick(w.BtnHelp, Qt::LeftButton);
        // The fixture's openedUrls list grows by one for each opening, so the count shows the help
        // click opened exactly one target.
        QCOMPARE(fx.openedUrls().size(), std::size_t(1));
        QCOMPARE(fx.openedUrls()[0].toLocalFile(),
                 QFileInfo(fx.programDir() + QStringLiteral("/help/en.html")).canonicalFilePath());
        w.lblwebsiteClick();
        QCOMPARE(fx.openedUrls().size(), std::size_t(2));
        QCOMPARE(fx.openedUrls()[1].scheme(), QStringLiteral("https"));
    }

    void messagesFromTheMonitorAreRangeChecked() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        kv::TMOUSECONFIGINFO& config = fx.dm().FCurrentProfileInfo.ConfigInfo;
        // A known level is set so that any out-of-range message that got through would show as a
        // change.
        config.CurrentCPIIndex = 1;
        // Five levels give valid indices 0 to 4. The value 2^40 would become 0 if cut to 32 bits,
        // which is a valid index, so this entry checks that the range test uses the full 64-bit
        // value.
        for (std::int64_t bad : {std::int64_t(-1), std::int64_t(5), std::int64_t(7), std::int64_t(1) << 40})
            w.HandleWindowMessage({kv::WM_CPI_LEVEL_CHANGED, bad, 0, false});
        QCOMPARE(config.CurrentCPIIndex, 1);
        const int profile = fx.dm().FProfileIndex;
        // Profiles are 0 to 4, so 5 and 255 must leave the profile index unchanged.
        for (std::int64_t bad : {std::int64_t(-1), std::int64_t(5), std::int64_t(255)})
            w.HandleWindowMessage({kv::WM_PROFILE_SWITCHED, bad, 0, true});
        QCOMPARE(fx.dm().FProfileIndex, profile);
        // The reserved message must change nothing, not even the settings flag.
        w.HandleWindowMessage({kv::WM_CONFIG_RESERVED, 3, 4, false});
        QVERIFY(!kv::SettingsChanged);

        // Through the window's endpoint, as the monitor posts it. No mouse told the window which profile
        // it is on: the level is kept in none, every profile is recorded as owed, nothing is edited.
        const kv::ipc::WindowHandle window =
            kv::ipc::findWindow(QString::fromLatin1(kv::ConfigMainFormClass));
        QVERIFY(window != 0);
        // Clearing every owed mark first means the marks checked after the post can only come from
        // the message.
        for (int p = 0; p < kv::kProfileCount; ++p)
            fx.dm().SetProfileChanged(p, false);
        QVERIFY(kv::ipc::postMessage(window, kv::WM_CPI_LEVEL_CHANGED, 3, 0));
        // A posted message is handled later in the window's event loop, so the test waits until
        // the backlog names something.
        QVERIFY(kvcfgtest::waitFor([&] { return fx.dm().Backlog().NamesAnything(); }));
        for (int p = 0; p < kv::kProfileCount; ++p)
            QVERIFY(fx.dm().Backlog().IsKept(p));
        // Only the backlog records the posted level; the profile's stored level and the settings
        // flag stay as they were.
        QCOMPARE(config.CurrentCPIIndex, 1);
        QVERIFY(!kv::SettingsChanged);
        // A message the window does not take from another program is refused.
        QVERIFY(!kv::ipc::sendMessage(window, kv::WM_PROFILE_CHANGED, 1, 0));
    }

    void monitorExitEndsTheProgramWithoutAsking() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The flag is set so that a normal close would ask about saving. The responder counts any
        // dialog that appears, so zero shows the exit skipped that question.
        kv::SettingsChanged = true;
        int dialogs = 0;
        kv::DialogResponderScope answer([&dialogs](QDialog&) {
            ++dialogs;
            return kv::mrOk;
        });
        bool terminating = false;
        // Recording the signal shows the window announced its end before the loop stopped.
        connect(&w, &kv::TKVCFGMAIN::ApplicationTerminating, this, [&terminating] { terminating = true; });

        const kv::ipc::WindowHandle window =
            kv::ipc::findWindow(QString::fromLatin1(kv::ConfigMainFormClass));
        QVERIFY(kv::ipc::postMessage(window, kv::WM_MONITOR_EXIT, 0, 0));
        // The application's loop ends: a running loop returns at once.
        QEventLoop loop;
        // The guard timer ends the loop with 99 after five seconds. A result of 0 therefore means
        // the program's own end stopped this loop, not the timeout.
        QTimer::singleShot(5000, &loop, [&loop] { loop.exit(99); });
        QCOMPARE(loop.exec(), 0);
        QVERIFY(terminating);
        QVERIFY(!w.isVisible());
        QCOMPARE(dialogs, 0);
        // The flag is still set because the exit saved nothing and asked nothing.
        QVERIFY(kv::SettingsChanged); // nothing was saved
    }

    void activateRequestShowsTheWindow() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        QVERIFY(!w.isVisible());
        const kv::ipc::WindowHandle window =
            kv::ipc::findWindow(QString::fromLatin1(kv::ConfigMainFormClass));
        // The window starts hidden, and activation through the IPC endpoint is handled
        // asynchronously, hence the wait.
        QVERIFY(kv::ipc::activateWindow(window));
        QVERIFY(kvcfgtest::waitFor([&] { return w.isVisible(); }));
    }

    void skinImagesAreLoaded() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        QVERIFY(!w.ImageMain->Bitmap().isNull());
        // The main bitmap has the window's fixed size of 801 by 638 checked in the startup test.
        QCOMPARE(w.ImageMain->Bitmap().size(), QSize(801, 638));
        QVERIFY(!w.BtnMainConfig->Bitmap().isNull() && !w.BtnMainConfig->BitmapDown().isNull());
        QVERIFY(!w.BtnSet1->BitmapHot().isNull());
        QVERIFY(!w.BtnClose->Bitmap().isNull());
        QVERIFY(!w.ImageCPIX[4]->Bitmap().isNull());
        QVERIFY(!QApplication::windowIcon().isNull());
    }

    // No language file, one that is one byte short, or a FIFO of that name: the window starts at once
    // and shows the "0409" skin.
    void skinWithoutAReadableLanguageFile_data() {
        // Each row picks how the fixture provides dn.local: absent, truncated by one byte, or
        // replaced by a FIFO.
        QTest::addColumn<int>("file");
        QTest::newRow("no dn.local") << int(CfgOptions::LanguageFile::None);
        QTest::newRow("dn.local one byte short") << int(CfgOptions::LanguageFile::OneByteShort);
        QTest::newRow("dn.local is a FIFO") << int(CfgOptions::LanguageFile::Fifo);
    }
    void skinWithoutAReadableLanguageFile() {
        QFETCH(int, file);
        CfgOptions options;
        options.languageFile = static_cast<CfgOptions::LanguageFile>(file);
        CfgFixture fx(options);
        kv::TKVCFGMAIN& w = fx.window();
        // No resources at all are expected, so even a file only one byte short gives no partial
        // language list.
        QCOMPARE(w.dnLanguage1->Resources().count(), 0);
        QVERIFY(kv::ImageDataBase()->ImageBasePath().endsWith(QStringLiteral("/images/0409/")));
        QCOMPARE(w.ImageMain->Bitmap().size(), QSize(801, 638));
        QVERIFY(!w.ImageMouseLayoutFront->Bitmap().isNull());
        QVERIFY(!w.BtnClose->Bitmap().isNull());
        QVERIFY(!w.ImageAcce->Bitmap().isNull());
    }

    // Without skin images the bitmaps stay null, yet the first tab button is still pressed, so the
    // pressed state does not depend on images.
    void withoutSkinTheWindowKeepsItsPlainLook() {
        CfgOptions bare;
        bare.withImages = false;
        CfgFixture fx(bare);
        QVERIFY(fx.window().ImageMain->Bitmap().isNull());
        QVERIFY(fx.window().BtnSet1->Bitmap().isNull());
        QVERIFY(fx.window().BtnMainConfig->IsPressed());
    }
};

// QTEST_MAIN supplies main() with a QApplication. The moc include is needed because Q_OBJECT is
// declared inside this .cpp file.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
