// The skinned menus on screen (offscreen platform): sizing of each level, placement near the screen
// edges, sub-levels opened by hovering and closed again, keys, the close events of every level and
// the chosen item reported after all pop-ups have closed, the shared selected identifier and the
// translated captions.
#include "skin/PopupMenu.h"
#include "skin/PopupMenuDisplay.h"
#include "skin/PopupMenuList.h"
#include "skin/PopupMenuWindow.h"
#include "skin/lang/TranslateEngine.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <memory>

using kv::TdnMenuBox;
using kv::TdnMenuEx;
using kv::TdnMenuItemEx;
using kv::TdnMenuItemsEx;
using kv::TdnMenuPopup;
using kv::TuiPlacement;

namespace {

const QStringList kTopCaptions = {"CLICK",          "RIGHT CLICK", "MIDDLE BUTTON", "FORWARD",  "BACKWARD",
                                  "SINGLE KEY",     "COMBO KEY",   "BASIC",         "ADVANCED", "MEDIA",
                                  "MACRO",          "FIRE KEY...", "DPI SWITCH",    "DPI +",    "DPI -",
                                  "PROFILE SWITCH", "DISABLE"};

// The button-assignment menu's tree (items 8, 9 and 10 with sub-items), entries 25 high so that the
// top level fits on the screen.
void fillAssignmentTree(TdnMenuEx& menu) {
    menu.setUseCustomMenuParams(true);
    menu.Parameters().ItemHeight = 25;
    menu.Items().AddItems(kTopCaptions);
    menu.Items()[7].SubItems().AddItems(
        {"CUT", "COPY", "PASTE", "SELECT ALL", "FIND", "NEW", "PRINT", "SAVE"});
    menu.Items()[8].SubItems().AddItems({"SWITCH WINDOW", "CLOSE WINDOW", "OPEN EXPLORER", "RUN"});
    menu.Items()[9].SubItems().AddItems({"PLAY/PAUSE", "STOP", "MUTE"});
}

TdnMenuPopup* popupOf(const TdnMenuItemsEx& level) {
    return level.Display() ? level.Display()->Popup() : nullptr;
}

TdnMenuBox& boxOf(const TdnMenuItemsEx& level) {
    return popupOf(level)->MenuBox();
}

QPoint entryCentre(const TdnMenuItemsEx& level, int index) {
    TdnMenuPopup* popup = popupOf(level);
    const QRectF rect = popup->MenuBox().EntryRect(*popup->MenuBox().ItemByIndex(index));
    return popup->mapToGlobal(rect.center().toPoint());
}

// A mouse event as the window system hands it over while pop-ups are open: to the active pop-up,
// in its coordinates, whatever window is under the pointer.
void sendMouse(QEvent::Type type, QPoint global, Qt::MouseButton button = Qt::LeftButton) {
    QWidget* receiver = QApplication::activePopupWidget();
    QVERIFY(receiver);
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick
                                      ? Qt::MouseButtons(button)
                                      : Qt::NoButton;
    const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : button;
    QMouseEvent event(type, receiver->mapFromGlobal(QPointF(global)), QPointF(global), changed, held,
                      Qt::NoModifier);
    QApplication::sendEvent(receiver, &event);
}

void moveTo(QPoint global) {
    sendMouse(QEvent::MouseMove, global);
}

void click(QPoint global, Qt::MouseButton button = Qt::LeftButton) {
    sendMouse(QEvent::MouseButtonPress, global, button);
    sendMouse(QEvent::MouseButtonRelease, global, button);
}

// A main window with one assign button.
struct Host {
    Host() {
        window.setGeometry(50, 50, 400, 300);
        button = new QPushButton(QStringLiteral("Default"), &window);
        button->setGeometry(10, 10, 80, 30);
        window.show();
    }
    QWidget window;
    QPushButton* button;
};

// Everything the menu reported, in order: "close:<level caption>" and "choose:<id>".
struct Log {
    explicit Log(TdnMenuEx& menu) {
        menu.setOnMenuClose([this](TdnMenuItemsEx* level) {
            events << QStringLiteral("close:") +
                          (level->OwnerItem() ? level->OwnerItem()->Caption() : QStringLiteral("top"));
        });
        menu.setOnItemsClick(
            [this](TdnMenuItemEx* sender, const QString& name, std::uint32_t id, void*, int) {
                events << QStringLiteral("choose:%1").arg(id);
                chosen = sender;
                chosenName = name;
            });
    }
    QStringList events;
    TdnMenuItemEx* chosen = nullptr;
    QString chosenName;
};

int screenHeight() {
    return QGuiApplication::primaryScreen()->geometry().height();
}

// The entry text the width is measured on: the first of the longest texts of more than one character.
QString longestText(const TdnMenuBox& box, const kv::TdnMenuBoxItem** widest) {
    QString longest = QStringLiteral(" ");
    for (int i = 0; i < box.Count(); ++i) {
        if (box.ItemByIndex(i)->Text().size() > longest.size()) {
            longest = box.ItemByIndex(i)->Text();
            *widest = box.ItemByIndex(i);
        }
    }
    return longest;
}

} // namespace

class TestMenuDisplay : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        kv::ResetTranslationTable();
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
    }

    void firstShowingSizesThePopUp() {
        TdnMenuEx menu;
        fillAssignmentTree(menu);
        kv::BuildLevelPopup(menu.Items());
        TdnMenuBox& box = boxOf(menu.Items());
        QCOMPARE(box.Count(), 17);
        for (int i = 0; i < box.Count(); ++i)
            QCOMPARE(box.ItemByIndex(i)->Height(), 25.0);
        QCOMPARE(popupOf(menu.Items())->PopupSize().height(), std::min(425, screenHeight()));
        const kv::TdnMenuBoxItem* widest = nullptr;
        const QString longest = longestText(box, &widest);
        QCOMPARE(longest, QStringLiteral("PROFILE SWITCH"));
        QCOMPARE(popupOf(menu.Items())->PopupSize().width(),
                 int(std::ceil(widest->TextWidth(longest) + 100)));
        QVERIFY(!menu.IsMenuOpen()); // built, not opened
        QCOMPARE(box.ItemByIndex(7)->ItemID(), 8u);
        QVERIFY(box.ItemByIndex(7)->IsExtender());
        QVERIFY(!box.ItemByIndex(6)->IsExtender());
    }

    void itemHeightsByParameterSet_data() {
        QTest::addColumn<bool>("custom");
        QTest::addColumn<bool>("useParent");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("expected");
        QTest::newRow("menu parameters, raised to 20") << true << true << 10 << 20.0;
        QTest::newRow("menu parameters") << true << true << 33 << 33.0;
        QTest::newRow("level parameters, no minimum") << true << false << 10 << 10.0;
        QTest::newRow("no custom parameters") << false << true << 10 << 40.0;
        QTest::newRow("no custom parameters, own set") << false << false << 12 << 40.0;
    }
    void itemHeightsByParameterSet() {
        QFETCH(bool, custom);
        QFETCH(bool, useParent);
        QFETCH(int, height);
        QFETCH(double, expected);
        TdnMenuEx menu;
        menu.Items().AddItems({"ONE", "TWO"});
        menu.Items()[1].setItemHeight(17); // an item's own height always wins
        menu.setUseCustomMenuParams(custom);
        menu.Items().setUseParentParameter(useParent);
        menu.Parameters().ItemHeight = height;
        menu.Items().Parameters().ItemHeight = height;
        kv::BuildLevelPopup(menu.Items());
        QCOMPARE(boxOf(menu.Items()).ItemByIndex(0)->Height(), expected);
        QCOMPARE(boxOf(menu.Items()).ItemByIndex(1)->Height(), 17.0);
    }

    void laterShowingsFollowTheItems() {
        TdnMenuEx menu;
        menu.Items().AddItems({"A1", "B1", "C1", "D1"});
        kv::BuildLevelPopup(menu.Items());
        TdnMenuBox& box = boxOf(menu.Items());
        kv::TdnMenuBoxItem* first = box.ItemByIndex(0);
        menu.Items().Add(QStringLiteral("E1"));
        menu.Items()[0].setCaption(QStringLiteral("A2"));
        menu.Items()[1].setChecked(true);
        kv::BuildLevelPopup(menu.Items());
        QCOMPARE(box.Count(), 5);
        QCOMPARE(box.ItemByIndex(0), first); // kept, refreshed
        QCOMPARE(box.ItemByIndex(0)->Text(), QStringLiteral("A2"));
        QVERIFY(box.ItemByIndex(1)->IsChecked());
        QCOMPARE(box.ItemByIndex(4)->Text(), QStringLiteral("E1"));
        QCOMPARE(box.ItemByIndex(4)->ItemID(), 5u);
        menu.Items().Delete(4);
        menu.Items().Delete(3);
        kv::BuildLevelPopup(menu.Items());
        QCOMPARE(box.Count(), 3);
        QCOMPARE(popupOf(menu.Items())->PopupSize().height(), 3 * 40);
    }

    void heightLimitedByTheScreenUnlessCustom() {
        const int count = screenHeight() / 40 + 3;
        TdnMenuEx menu;
        for (int i = 0; i < count; ++i)
            menu.Items().Add(QStringLiteral("ENTRY %1").arg(i));
        kv::BuildLevelPopup(menu.Items());
        QCOMPARE(popupOf(menu.Items())->PopupSize().height(), screenHeight());
        // The list scrolls: the last entry can be brought into view.
        TdnMenuBox& box = boxOf(menu.Items());
        box.setItemIndex(count - 1);
        QVERIFY(box.ScrollOffset().y() > 0);

        TdnMenuEx custom;
        custom.Items().AddItems({"A1", "B1"});
        custom.Parameters().CustomHeight = screenHeight() + 100;
        kv::BuildLevelPopup(custom.Items());
        QCOMPARE(popupOf(custom.Items())->PopupSize().height(), screenHeight() + 100);

        // A level with its own parameters: total + 5 + the menu's margins, CustomHeight, then the screen.
        TdnMenuEx own;
        own.setUseCustomMenuParams(true);
        own.Items().setUseParentParameter(false);
        own.Items().Parameters().ItemHeight = 30;
        own.Parameters().BGMargins = kv::TuiBounds{0, 4, 0, 6};
        own.Items().AddItems({"A1", "B1"});
        kv::BuildLevelPopup(own.Items());
        QCOMPARE(popupOf(own.Items())->PopupSize().height(), 60 + 5 + 10);
        own.Items().Parameters().CustomHeight = screenHeight() * 2;
        kv::BuildLevelPopup(own.Items());
        QCOMPARE(popupOf(own.Items())->PopupSize().height(), screenHeight());
    }

    void widthRules() {
        // Captions of at most one character leave the width as it was.
        TdnMenuEx tiny;
        tiny.Items().AddItems({"A", "B", ""});
        kv::BuildLevelPopup(tiny.Items());
        QCOMPARE(popupOf(tiny.Items())->PopupSize().width(), 100);

        // CustomWidth replaces the measured width; a level's own fixed ItemWidth plus its margins.
        TdnMenuEx fixed;
        fixed.Items().AddItems({"LONG CAPTION"});
        fixed.Parameters().CustomWidth = 333;
        kv::BuildLevelPopup(fixed.Items());
        QCOMPARE(popupOf(fixed.Items())->PopupSize().width(), 333);
        TdnMenuEx own;
        own.Items().AddItems({"LONG CAPTION"});
        own.Items().setUseParentParameter(false);
        own.Items().Parameters().ItemAutoSize = false;
        own.Items().Parameters().ItemWidth = 150;
        own.Items().Parameters().BGMargins = kv::TuiBounds{5, 0, 7, 0};
        kv::BuildLevelPopup(own.Items());
        QCOMPARE(popupOf(own.Items())->PopupSize().width(), 162);
    }

    void captionsAreTranslatedAndWidenAtTheNextShowing() {
        Host host;
        TdnMenuEx menu;
        menu.Items().AddItems({"CLICK", "RIGHT CLICK"});
        menu.ShowMainMenu(host.button, TuiPlacement::Right);
        QVERIFY(menu.IsMenuOpen());
        const int narrow = popupOf(menu.Items())->PopupSize().width();
        QCOMPARE(boxOf(menu.Items()).ItemByIndex(0)->Text(), QStringLiteral("CLICK"));

        kv::lang::TextList table(true, true);
        table.add(QStringLiteral("CLICK=A MUCH LONGER TRANSLATED CLICK CAPTION"));
        kv::SetTranslationTable(&table);
        // While open the width stays; the texts follow at the next build.
        kv::BuildLevelPopup(menu.Items());
        QCOMPARE(popupOf(menu.Items())->PopupSize().width(), narrow);
        QCOMPARE(boxOf(menu.Items()).ItemByIndex(0)->Text(),
                 QStringLiteral("A MUCH LONGER TRANSLATED CLICK CAPTION"));
        QCOMPARE(boxOf(menu.Items()).ItemByIndex(1)->Text(), QStringLiteral("RIGHT CLICK")); // no line: as is
        menu.CloseMenu();
        menu.ShowMainMenu(host.button, TuiPlacement::Right);
        QVERIFY(popupOf(menu.Items())->PopupSize().width() > narrow);
        menu.CloseMenu();
    }

    void placementNearTheScreenEdges_data() {
        QTest::addColumn<int>("placement");
        QTest::addColumn<QRect>("target");
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<bool>("inRect");
        QTest::addColumn<QPoint>("expected");
        const QRect window(100, 100, 400, 300);
        // Pop-up 200 x 150 on a screen of 800 x 600.
        QTest::newRow("right of the target") << int(TuiPlacement::Right) << QRect(150, 120, 80, 30) << window
                                             << QPoint() << false << QPoint(230, 120);
        QTest::newRow("below the target") << int(TuiPlacement::Bottom) << QRect(150, 120, 80, 30) << window
                                          << QPoint() << false << QPoint(150, 150);
        QTest::newRow("at the pointer") << int(TuiPlacement::Mouse) << QRect(150, 120, 80, 30) << window
                                        << QPoint(300, 200) << false << QPoint(300, 200);
        QTest::newRow("right edge: left of the target's window")
            << int(TuiPlacement::Right) << QRect(560, 120, 80, 30) << QRect(500, 100, 250, 300) << QPoint()
            << false << QPoint(300, 120);
        QTest::newRow("right edge reached exactly")
            << int(TuiPlacement::Right) << QRect(520, 120, 80, 30) << QRect(450, 100, 250, 300) << QPoint()
            << false << QPoint(250, 120);
        QTest::newRow("right edge with a rectangle: left by the width, 20 down")
            << int(TuiPlacement::Right) << QRect(560, 120, 80, 30) << QRect(500, 100, 250, 300) << QPoint()
            << true << QPoint(520, 140);
        QTest::newRow("right edge, window at the screen's left: stays on screen")
            << int(TuiPlacement::Right) << QRect(700, 120, 80, 30) << QRect(0, 100, 800, 300) << QPoint()
            << false << QPoint(600, 120);
        QTest::newRow("pointer near the bottom: opens above")
            << int(TuiPlacement::Mouse) << QRect(150, 120, 80, 30) << window << QPoint(300, 560) << false
            << QPoint(300, 410);
        QTest::newRow("below a target at the bottom: opens above")
            << int(TuiPlacement::Bottom) << QRect(150, 540, 80, 30) << window << QPoint() << false
            << QPoint(150, 390);
        QTest::newRow("right of a low target: pushed up")
            << int(TuiPlacement::Right) << QRect(150, 500, 80, 30) << window << QPoint() << false
            << QPoint(230, 450);
        QTest::newRow("pointer at the top-left corner")
            << int(TuiPlacement::MouseCenter) << QRect(150, 120, 80, 30) << window << QPoint(10, 10) << false
            << QPoint(0, 0);
    }
    void placementNearTheScreenEdges() {
        QFETCH(int, placement);
        QFETCH(QRect, target);
        QFETCH(QRect, window);
        QFETCH(QPoint, cursor);
        QFETCH(bool, inRect);
        QFETCH(QPoint, expected);
        kv::TdnMenuPlacement where;
        where.Placement = TuiPlacement(placement);
        where.Target.ScreenPos = target.topLeft();
        where.Target.Size = target.size();
        where.Target.WindowRect = window;
        where.Cursor = cursor;
        if (inRect)
            where.PlacementRectangle = QRectF(0, 0, target.width(), target.height());
        where.InRect = inRect;
        where.PopupSize = QSize(200, 150);
        where.Screen = QRect(0, 0, 800, 600);
        where.WorkArea = where.Screen;
        const QPoint at = kv::PlaceMenuPopup(where);
        QCOMPARE(at, expected);
        QVERIFY(where.WorkArea.contains(QRect(at, where.PopupSize)));
    }

    void openMenuStaysOnScreenAtTheRightEdge() {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        Host host;
        host.window.setGeometry(screen.right() - 150, 100, 150, 200);
        host.button->setGeometry(60, 10, 80, 30);
        TdnMenuEx menu;
        fillAssignmentTree(menu);
        menu.Parameters().CustomWidth = 200;
        menu.ShowMainMenu(host.button, TuiPlacement::Right);
        TdnMenuPopup* popup = popupOf(menu.Items());
        QVERIFY(popup->isVisible());
        QVERIFY(screen.contains(popup->geometry()));
        // Left of the main window.
        QCOMPARE(popup->geometry().right() + 1, host.window.frameGeometry().left());
        // The sub-level goes to the left of the top level, as there is no room to its right.
        moveTo(entryCentre(menu.Items(), 7));
        TdnMenuPopup* sub = popupOf(menu.Items()[7].SubItems());
        QVERIFY(sub && sub->isVisible());
        QVERIFY(screen.contains(sub->geometry()));
        QVERIFY(sub->geometry().right() < popup->geometry().left());
        menu.CloseMenu();
        QVERIFY(!sub->isVisible());
    }

    void hoverOpensAndClosesSubLevels() {
        Host host;
        TdnMenuEx menu;
        fillAssignmentTree(menu);
        Log log(menu);
        menu.ShowMainMenu(0, host.button, TuiPlacement::Right);
        TdnMenuPopup* top = popupOf(menu.Items());
        QVERIFY(top->isVisible());
        QCOMPARE(QApplication::activePopupWidget(), top);
        // The top level opens to the right of the button.
        QCOMPARE(top->geometry().topLeft(), host.button->mapToGlobal(QPoint(host.button->width(), 0)));

        TdnMenuItemsEx& basic = menu.Items()[7].SubItems();
        TdnMenuItemsEx& advanced = menu.Items()[8].SubItems();
        moveTo(entryCentre(menu.Items(), 7));
        QVERIFY(basic.GetIsMenuOpened());
        QCOMPARE(boxOf(basic).Count(), 8);
        // Next to the entry it belongs to.
        QCOMPARE(popupOf(basic)->geometry().topLeft(), top->mapToGlobal(QPoint(top->width(), 7 * 25)));
        QVERIFY(log.events.isEmpty());

        // Moving inside the sub-level keeps both open.
        moveTo(entryCentre(basic, 2));
        QVERIFY(basic.GetIsMenuOpened());
        QCOMPARE(boxOf(basic).OverShowRect().value(), boxOf(basic).EntryRect(*boxOf(basic).ItemByIndex(2)));

        // Onto another entry with sub-items: the first sub-level closes, the second opens.
        moveTo(entryCentre(menu.Items(), 8));
        QVERIFY(!basic.GetIsMenuOpened());
        QVERIFY(advanced.GetIsMenuOpened());
        QCOMPARE(log.events, QStringList{"close:BASIC"});

        // Onto a plain entry: sub-levels close, nothing opens.
        moveTo(entryCentre(menu.Items(), 3));
        QVERIFY(!advanced.GetIsMenuOpened());
        QCOMPARE(log.events, (QStringList{"close:BASIC", "close:ADVANCED"}));
        QVERIFY(menu.IsMenuOpen());

        // Back onto BASIC after leaving the list: it opens again.
        moveTo(entryCentre(menu.Items(), 7));
        QVERIFY(basic.GetIsMenuOpened());
        moveTo(top->geometry().bottomRight() + QPoint(200, 200)); // away from every pop-up
        QVERIFY(basic.GetIsMenuOpened());                         // leaving closes nothing
        moveTo(entryCentre(menu.Items(), 7));
        QCOMPARE(log.events.count(QStringLiteral("close:BASIC")), 2); // closed and opened again
        QVERIFY(basic.GetIsMenuOpened());

        // A press outside every pop-up closes the whole menu, deepest level first; nothing is chosen.
        sendMouse(QEvent::MouseButtonPress, top->geometry().bottomRight() + QPoint(200, 200));
        QVERIFY(!menu.IsMenuOpen());
        QVERIFY(!basic.GetIsMenuOpened());
        QCOMPARE(log.events.mid(log.events.size() - 2), (QStringList{"close:BASIC", "close:top"}));
        QCOMPARE(log.chosen, nullptr);
    }

    void pointerMovesFromTheWindowSystem() {
        // The same through the platform's pointer: the offscreen cursor sends the moves.
        Host host;
        TdnMenuEx menu;
        fillAssignmentTree(menu);
        menu.ShowMainMenu(host.button, TuiPlacement::Right);
        TdnMenuPopup* top = popupOf(menu.Items());
        QTest::mouseMove(top, top->mapFromGlobal(entryCentre(menu.Items(), 9)));
        QTRY_VERIFY(menu.Items()[9].SubItems().GetIsMenuOpened());
        menu.CloseMenu();
        QVERIFY(!menu.IsMenuOpen());
    }

    void choosingInASubLevelClosesEveryLevelFirst() {
        Host host;
        TdnMenuEx menu;
        fillAssignmentTree(menu);
        Log log(menu);
        menu.ShowMainMenu(0, host.button, TuiPlacement::Right);
        TdnMenuItemsEx& basic = menu.Items()[7].SubItems();
        moveTo(entryCentre(menu.Items(), 7));
        moveTo(entryCentre(basic, 2));
        const QPoint paste = entryCentre(basic, 2);
        sendMouse(QEvent::MouseButtonPress, paste);
        QCOMPARE(boxOf(basic).ItemIndex(), 2);
        QCOMPARE(boxOf(basic).DownShowRect().value(), boxOf(basic).EntryRect(*boxOf(basic).ItemByIndex(2)));
        sendMouse(QEvent::MouseButtonRelease, paste);

        QCOMPARE(log.events, (QStringList{"close:BASIC", "close:top", "choose:803"}));
        QCOMPARE(log.chosen, basic.GetItem(2));
        QCOMPARE(log.chosenName, QStringLiteral("Item3"));
        QVERIFY(!menu.IsMenuOpen());
        QVERIFY(!basic.GetIsMenuOpened());
        // Every other level forgets its current entry; the chosen level keeps it.
        QCOMPARE(menu.Items().ItemIndex(), -1);
        QCOMPARE(basic.ItemIndex(), 2);
        QCOMPARE(menu.Items()[8].SubItems().ItemIndex(), -1);

        // Shown again without a matching identifier, the sub-level marks the remembered entry.
        menu.ShowMainMenu(0, host.button, TuiPlacement::Right);
        QCOMPARE(boxOf(menu.Items()).ItemIndex(), -1);
        moveTo(entryCentre(menu.Items(), 7));
        QCOMPARE(boxOf(basic).ItemIndex(), 2);
        QVERIFY(boxOf(basic).ItemByIndex(2)->IsSelected());
        QCOMPARE(boxOf(basic).DownShowRect().value(), boxOf(basic).EntryRect(*boxOf(basic).ItemByIndex(2)));
        menu.CloseMenu();
    }

    void releasesThatChooseNothing() {
        Host host;
        TdnMenuEx menu;
        fillAssignmentTree(menu);
        Log log(menu);

        // On an entry with sub-items: nothing happens, the sub-menu stays open.
        menu.ShowMainMenu(host.button, TuiPlacement::Right);
        moveTo(entryCentre(menu.Items(), 7));
        click(entryCentre(menu.Items(), 7));
        QVERIFY(menu.IsMenuOpen());
        QVERIFY(menu.Items()[7].SubItems().GetIsMenuOpened());
        QVERIFY(log.events.isEmpty());

        // Pressed on one entry, released on another: the menu closes, nothing is chosen.
        moveTo(entryCentre(menu.Items(), 1));
        QCOMPARE(log.events, QStringList{"close:BASIC"});
        log.events.clear();
        sendMouse(QEvent::MouseButtonPress, entryCentre(menu.Items(), 1));
        sendMouse(QEvent::MouseButtonRelease, entryCentre(menu.Items(), 2));
        QVERIFY(!menu.IsMenuOpen());
        QCOMPARE(log.events, QStringList{"close:top"});

        // A right-button click on an entry: closes, nothing is chosen.
        menu.ShowMainMenu(host.button, TuiPlacement::Right);
        moveTo(entryCentre(menu.Items(), 4));
        click(entryCentre(menu.Items(), 4), Qt::RightButton);
        QVERIFY(!menu.IsMenuOpen());
        QCOMPARE(log.events, (QStringList{"close:top", "close:top"}));
        QCOMPARE(log.chosen, nullptr);

        // A left click on a plain entry of the top level chooses it.
        menu.ShowMainMenu(host.button, TuiPlacement::Right);
        moveTo(entryCentre(menu.Items(), 16));
        click(entryCentre(menu.Items(), 16));
        QCOMPARE(log.events.last(), QStringLiteral("choose:17"));
        QCOMPARE(log.events.at(log.events.size() - 2), QStringLiteral("close:top"));
    }

    // The menu opens under the pointer (at the first click of a double-click on the control that opens
    // it, or at the press of that control): no press or release before the pointer has moved is a
    // choice, nor a press outside that closes the menu.
    void clicksBeforeThePointerMovedChooseNothing() {
        Host host;
        TdnMenuEx menu;
        fillAssignmentTree(menu);
        Log log(menu);
        const QPoint pointer = host.button->mapToGlobal(host.button->rect().center());
        QCursor::setPos(pointer);
        menu.ShowMainMenu(host.button, TuiPlacement::Mouse);
        TdnMenuPopup* top = popupOf(menu.Items());
        QVERIFY(top && top->isVisible());
        QCOMPARE(boxOf(menu.Items()).ItemByPoint(QPointF(top->mapFromGlobal(pointer))),
                 boxOf(menu.Items()).ItemByIndex(0)); // the pointer lies on "CLICK"

        // The release of the opening press.
        sendMouse(QEvent::MouseButtonRelease, pointer);
        // The second click of a double-click: press, double-click, release.
        sendMouse(QEvent::MouseButtonPress, pointer);
        sendMouse(QEvent::MouseButtonDblClick, pointer);
        sendMouse(QEvent::MouseButtonRelease, pointer);
        // A tremble within the double-click distance is no move.
        moveTo(pointer + QPoint(2, 1));
        click(pointer + QPoint(2, 1));
        QCOMPARE(log.events, QStringList());
        QVERIFY(top->isVisible());
        // A press held back holds back its release, even when the pointer moves in between.
        sendMouse(QEvent::MouseButtonPress, pointer);
        moveTo(entryCentre(menu.Items(), 1));
        sendMouse(QEvent::MouseButtonRelease, entryCentre(menu.Items(), 1));
        QCOMPARE(log.events, QStringList());
        QVERIFY(top->isVisible());

        // The pointer has moved: a click chooses.
        click(entryCentre(menu.Items(), 1));
        QCOMPARE(log.events, (QStringList{"close:top", "choose:2"}));

        // The next opening waits for a move again; a press outside the menu then closes it.
        log.events.clear();
        QCursor::setPos(pointer);
        menu.ShowMainMenu(host.button, TuiPlacement::Mouse);
        click(pointer);
        QVERIFY(menu.IsMenuOpen());
        const QPoint outside = popupOf(menu.Items())->geometry().bottomRight() + QPoint(30, 30);
        moveTo(outside);
        sendMouse(QEvent::MouseButtonPress, outside);
        QVERIFY(!menu.IsMenuOpen());
        QCOMPARE(log.events, QStringList{"close:top"});
    }

    void selectedIdentifierMarksTheCurrentFunction() {
        Host host;
        TdnMenuEx menu;
        fillAssignmentTree(menu);

        menu.ShowMainMenu(5, host.button, TuiPlacement::Right);
        QCOMPARE(boxOf(menu.Items()).ItemIndex(), 4);
        QVERIFY(boxOf(menu.Items()).ItemByIndex(4)->IsSelected());
        QCOMPARE(menu.Items().ItemIndex(), 4);
        menu.CloseMenu();

        // 803 matches nothing at the top level (which shows its remembered entry) and marks PASTE
        // when BASIC opens.
        menu.ShowMainMenu(803, host.button, TuiPlacement::Right);
        QCOMPARE(boxOf(menu.Items()).ItemIndex(), 4);
        moveTo(entryCentre(menu.Items(), 7));
        QCOMPARE(boxOf(menu.Items()[7].SubItems()).ItemIndex(), 2);
        QVERIFY(boxOf(menu.Items()[7].SubItems()).ItemByIndex(2)->IsSelected());
        menu.CloseMenu();

        // An identifier on an entry with sub-items makes it current without the mark.
        menu.Items().setItemIndex(-1);
        menu.ShowMainMenu(8, host.button, TuiPlacement::Right);
        QCOMPARE(boxOf(menu.Items()).ItemIndex(), 7);
        QVERIFY(!boxOf(menu.Items()).ItemByIndex(7)->IsSelected());
        menu.CloseMenu();

        // Negative and too large values match nothing.
        for (qint64 id : {qint64(-5), qint64(1) << 40}) {
            menu.Items().setItemIndex(-1);
            menu.ShowMainMenu(id, host.button, TuiPlacement::Right);
            QCOMPARE(boxOf(menu.Items()).ItemIndex(), -1);
            menu.CloseMenu();
        }
    }

    void selectedIdentifierIsSharedByAllMenus() {
        Host host;
        TdnMenuEx first;
        first.Items().AddItems({"ONE", "TWO", "THREE"});
        TdnMenuEx second;
        second.Items().AddItems({"LEFT BUTTON", "RIGHT BUTTON", "MIDDLE BUTTON"});

        first.ShowMainMenu(2, host.button, TuiPlacement::Right);
        first.CloseMenu();
        second.ShowMainMenu(host.button, TuiPlacement::Right); // without an identifier
        QCOMPARE(boxOf(second.Items()).ItemIndex(), 1);
        second.CloseMenu();

        second.Items().setItemIndex(-1);
        TdnMenuEx third; // creating a menu clears the shared value
        second.ShowMainMenu(host.button, TuiPlacement::Right);
        QCOMPARE(boxOf(second.Items()).ItemIndex(), -1);
        second.CloseMenu();
    }

    void keysMoveAndEscapeClosesOneLevel() {
        Host host;
        TdnMenuEx menu;
        fillAssignmentTree(menu);
        Log log(menu);
        menu.ShowMainMenu(0, host.button, TuiPlacement::Right);
        TdnMenuPopup* top = popupOf(menu.Items());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Down);
        QCOMPARE(boxOf(menu.Items()).ItemIndex(), 1);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_End);
        QCOMPARE(boxOf(menu.Items()).ItemIndex(), 16);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_M); // type-ahead: MIDDLE BUTTON
        QCOMPARE(boxOf(menu.Items()).ItemIndex(), 2);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return); // not a choice
        QVERIFY(menu.IsMenuOpen());
        QVERIFY(log.events.isEmpty());

        // With a sub-level open the keys go to it; Escape closes only the topmost level.
        moveTo(entryCentre(menu.Items(), 9));
        TdnMenuItemsEx& media = menu.Items()[9].SubItems();
        QCOMPARE(QApplication::activePopupWidget(), popupOf(media));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Down);
        QCOMPARE(boxOf(media).ItemIndex(), 0);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QVERIFY(!media.GetIsMenuOpened());
        QVERIFY(menu.IsMenuOpen());
        QCOMPARE(log.events, QStringList{"close:MEDIA"});
        QCOMPARE(QApplication::activePopupWidget(), top);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QVERIFY(!menu.IsMenuOpen());
        QCOMPARE(log.events, (QStringList{"close:MEDIA", "close:top"}));
    }

    void handlersMayRebuildOrDeleteTheMenu() {
        Host host;
        auto menu = std::make_unique<TdnMenuEx>();
        fillAssignmentTree(*menu);
        TdnMenuItemsEx& basic = menu->Items()[7].SubItems();
        // Like the macro entry's rebuild: the chosen level is cleared and refilled by the handler.
        int chosen = 0;
        menu->setOnItemsClick([&](TdnMenuItemEx* sender, const QString&, std::uint32_t id, void*, int) {
            QCOMPARE(id, 801u);
            QCOMPARE(sender->Caption(), QStringLiteral("CUT"));
            ++chosen;
            basic.Clear();
            basic.AddItems({"X", "Y"});
        });
        menu->ShowMainMenu(host.button, TuiPlacement::Right);
        moveTo(entryCentre(menu->Items(), 7));
        moveTo(entryCentre(basic, 0));
        click(entryCentre(basic, 0));
        QCOMPARE(chosen, 1);
        menu->ShowMainMenu(host.button, TuiPlacement::Right);
        moveTo(entryCentre(menu->Items(), 7));
        QCOMPARE(boxOf(basic).Count(), 2);
        QCOMPARE(boxOf(basic).ItemByIndex(1)->Text(), QStringLiteral("Y"));

        // The whole menu deleted by the handler of its choice.
        TdnMenuEx* raw = menu.get();
        raw->setOnItemsClick(
            [&](TdnMenuItemEx*, const QString&, std::uint32_t, void*, int) { menu.reset(); });
        moveTo(entryCentre(basic, 1));
        click(entryCentre(basic, 1));
        QCOMPARE(menu, nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // A menu deleted while open takes its pop-ups with it.
        auto open = std::make_unique<TdnMenuEx>();
        fillAssignmentTree(*open);
        open->ShowMainMenu(host.button, TuiPlacement::Right);
        moveTo(entryCentre(open->Items(), 8));
        QPointer<TdnMenuPopup> popup = popupOf(open->Items()[8].SubItems());
        QVERIFY(popup);
        open.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!popup);
    }

    void paintsTheStatePartsOfTheSkin() {
        Host host;
        TdnMenuEx menu;
        menu.Items().AddItems({"ONE", "TWO", "THREE"});
        menu.Items()[2].SubItems().Add(QStringLiteral("SUB"));
        menu.ShowMainMenu(2, host.button, TuiPlacement::Right);
        moveTo(entryCentre(menu.Items(), 0));
        TdnMenuPopup* popup = popupOf(menu.Items());
        const QImage shot = popup->grab().toImage();
        // A point of each entry away from its text, check mark and marker.
        auto colourAt = [&](int index) {
            const QRectF rect = boxOf(menu.Items()).EntryRect(*boxOf(menu.Items()).ItemByIndex(index));
            return shot.pixelColor(QPoint(int(rect.right()) - 30, int(rect.top()) + 3)).rgb();
        };
        const auto style = kv::TdnMenuStyle::Default();
        QCOMPARE(colourAt(0), style->FindStyleResource(QStringLiteral("blurovershow"))->Fill.Color.rgb());
        QCOMPARE(colourAt(1), style->FindStyleResource(QStringLiteral("blurdownshow"))->Fill.Color.rgb());
        QCOMPARE(colourAt(2), style->FindStyleResource(QStringLiteral("blurnormalshow"))->Fill.Color.rgb());
        menu.CloseMenu();

        // With custom parameters the fills come from them.
        menu.setUseCustomMenuParams(true);
        menu.Parameters().ItemNormalFill = kv::TuiBrush::solid(QColor(10, 200, 30));
        menu.Parameters().ItemDownFill = kv::TuiBrush::solid(QColor(200, 10, 30));
        menu.ShowMainMenu(2, host.button, TuiPlacement::Right);
        const QImage custom = popup->grab().toImage();
        const QRectF second = boxOf(menu.Items()).EntryRect(*boxOf(menu.Items()).ItemByIndex(1));
        const QRectF third = boxOf(menu.Items()).EntryRect(*boxOf(menu.Items()).ItemByIndex(2));
        QCOMPARE(custom.pixelColor(QPoint(int(second.right()) - 30, int(second.top()) + 3)),
                 QColor(200, 10, 30));
        QCOMPARE(custom.pixelColor(QPoint(int(third.right()) - 30, int(third.top()) + 3)),
                 QColor(10, 200, 30));
        menu.CloseMenu();
    }

    void popUpsGoWithTheirWindow() {
        TdnMenuEx menu;
        menu.Items().AddItems({"ONE", "TWO"});
        {
            Host host;
            menu.ShowMainMenu(host.button, TuiPlacement::Right);
            QVERIFY(menu.IsMenuOpen());
            QCOMPARE(popupOf(menu.Items())->parentWidget(), &host.window);
            menu.CloseMenu();
        }
        QVERIFY(!menu.IsMenuOpen());
        QCOMPARE(popupOf(menu.Items()), nullptr);
        Host other; // the next showing creates the pop-up again
        menu.ShowMainMenu(other.button, TuiPlacement::Bottom);
        QVERIFY(menu.IsMenuOpen());
        QCOMPARE(popupOf(menu.Items())->geometry().topLeft(), other.button->mapToGlobal(QPoint(0, 30)));
        menu.CloseMenu();
    }
};

QTEST_MAIN(TestMenuDisplay)
#include "test_popup_menu_display.moc"
