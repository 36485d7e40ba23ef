// The list and entry controls of the skinned menus, driven without a window: state parts, current
// entry, mouse bookkeeping, keys, style parts and the look parameters they apply.
#include "skin/PopupMenu.h"
#include "skin/PopupMenuList.h"

#include <QTest>

#include <memory>

using kv::TdnMenuBox;
using kv::TdnMenuBoxItem;
using kv::TdnMenuEx;
using kv::TuiBrush;

namespace {

// A menu with `captions` at the top level and a list showing that level, entries 30 high, 200 wide.
struct Fixture {
    explicit Fixture(const QStringList& captions, bool custom = false) {
        menu.setUseCustomMenuParams(custom);
        menu.Items().AddItems(captions);
        box.SetMenuItems(&menu.Items());
        box.setSize(QSizeF(200, 30.0 * captions.size()));
        box.ApplyStyle();
        for (const QString& caption : captions) {
            TdnMenuBoxItem& entry = box.AddItem();
            entry.setHeight(30);
            entry.setText(caption);
            entry.ApplyStyle();
        }
    }
    QPointF centreOf(int index) const { return box.EntryRect(*box.ItemByIndex(index)).center(); }
    QRectF rectOf(int index) const { return box.EntryRect(*box.ItemByIndex(index)); }

    TdnMenuEx menu;
    TdnMenuBox box;
};

const QStringList kFive = {"CUT", "COPY", "PASTE", "SELECT ALL", "FIND"};

} // namespace

class TestMenuBox : public QObject {
    Q_OBJECT
private slots:
    void layoutStacksEntriesFromTheTop() {
        Fixture f(kFive);
        QCOMPARE(f.box.Columns(), 1);
        QCOMPARE(f.rectOf(0), QRectF(0, 0, 200, 30));
        QCOMPARE(f.rectOf(4), QRectF(0, 120, 200, 30));
        QCOMPARE(f.box.ContentHeight(), 150.0);
        QCOMPARE(f.box.ItemByPoint(QPointF(10, 95)), f.box.ItemByIndex(3));
        QCOMPARE(f.box.ItemByPoint(QPointF(10, 151)), nullptr);
        QCOMPARE(f.box.ItemByIndex(5), nullptr);
        QCOMPARE(f.box.ItemByIndex(-1), nullptr);
        // Margins inset the entries.
        f.box.setMargins(kv::TuiBounds{4, 6, 4, 0});
        QCOMPARE(f.rectOf(0), QRectF(4, 6, 192, 30));
    }

    void statePartsCoverHoveredCurrentAndPlainEntries() {
        Fixture f(kFive);
        f.box.setItemIndex(3);
        f.box.MouseMove(f.centreOf(1));
        QCOMPARE(f.box.MoveOverItem(), f.box.ItemByIndex(1));
        QCOMPARE(f.box.OverShowRect().value(), f.rectOf(1));
        QCOMPARE(f.box.DownShowRect().value(), f.rectOf(3));
        const std::vector<QRectF> plain = {f.rectOf(0), f.rectOf(2), f.rectOf(4)};
        QCOMPARE(f.box.NormalShowRects(), plain);
        QCOMPARE(f.box.NormalShowCopyCount(), 5); // made for the earlier placements, surplus hidden

        // Leaving the list clears the hover.
        f.box.MouseLeave();
        QVERIFY(!f.box.OverShowRect());
        QCOMPARE(int(f.box.NormalShowRects().size()), 4);
    }

    void pressMakesTheEntryCurrentAndDown() {
        Fixture f(kFive);
        f.box.MouseMove(f.centreOf(3));
        f.box.MouseDown(Qt::LeftButton, f.centreOf(3));
        QVERIFY(f.box.MouseSelecting());
        QCOMPARE(f.box.MouseDownItem(), f.box.ItemByIndex(3));
        QCOMPARE(f.box.ItemIndex(), 3);
        QCOMPARE(f.menu.Items().ItemIndex(), 3);
        QVERIFY(!f.box.OverShowRect()); // the hovered entry is the pressed one
        QCOMPARE(f.box.DownShowRect().value(), f.rectOf(3));

        // The release hands the pressed entry to the menu and forgets it.
        TdnMenuBoxItem* handedDown = nullptr;
        int releases = 0;
        f.box.OnMenuRelease = [&](TdnMenuBoxItem* down, QPointF) {
            handedDown = down;
            ++releases;
        };
        f.box.MouseUp(Qt::LeftButton, f.centreOf(3));
        QCOMPARE(releases, 1);
        QCOMPARE(handedDown, f.box.ItemByIndex(3));
        QCOMPARE(f.box.MouseDownItem(), nullptr);
        QCOMPARE(f.box.MoveOverItem(), nullptr);
        QVERIFY(!f.box.MouseSelecting());

        // A right-button press records nothing; the release still reaches the menu, without Down.
        f.box.MouseDown(Qt::RightButton, f.centreOf(1));
        QCOMPARE(f.box.MouseDownItem(), nullptr);
        QCOMPARE(f.box.ItemIndex(), 3);
        f.box.MouseUp(Qt::RightButton, f.centreOf(1));
        QCOMPARE(releases, 2);
        QCOMPARE(handedDown, nullptr);
    }

    void hoverIsReportedOncePerEntry() {
        Fixture f(kFive);
        QList<int> hovered;
        f.box.OnMenuHover = [&](TdnMenuBoxItem& entry) { hovered.append(entry.Index()); };
        f.box.MouseMove(f.centreOf(0));
        f.box.MouseMove(f.centreOf(0) + QPointF(5, 2));
        f.box.MouseMove(f.centreOf(2));
        f.box.MouseMove(QPointF(10, 500)); // off the entries: nothing
        f.box.MouseLeave();
        f.box.MouseMove(f.centreOf(2)); // back again after leaving: reported again
        QCOMPARE(hovered, (QList<int>{0, 2, 2}));
    }

    void currentEntryAndSelectedMark() {
        Fixture f(kFive);
        int changes = 0;
        f.box.OnChange = [&](TdnMenuBoxItem*) { ++changes; };
        f.box.setItemIndex(2);
        QVERIFY(f.box.ItemByIndex(2)->IsSelected());
        QCOMPARE(f.box.Selected(), f.box.ItemByIndex(2));
        QCOMPARE(f.box.Value(), QStringLiteral("PASTE"));
        f.box.setItemIndex(4);
        QVERIFY(!f.box.ItemByIndex(2)->IsSelected());
        QVERIFY(f.box.ItemByIndex(4)->IsSelected());
        QCOMPARE(changes, 2);
        f.box.setItemIndex(4); // same value: nothing
        QCOMPARE(changes, 2);

        // The entry's mark drives the list.
        f.box.ItemByIndex(1)->setIsSelected(true);
        QCOMPARE(f.box.ItemIndex(), 1);
        QCOMPARE(f.menu.Items().ItemIndex(), 1);
        f.box.ItemByIndex(1)->setIsSelected(false);
        QCOMPARE(f.box.ItemIndex(), -1);
        QCOMPARE(f.box.Value(), QString());

        // An entry with a sub-menu becomes current without the mark (also after a new layout).
        f.box.ItemByIndex(3)->setIsExtender(true);
        f.box.setItemIndex(3);
        QCOMPARE(f.box.ItemIndex(), 3);
        QVERIFY(!f.box.ItemByIndex(3)->IsSelected());
        QVERIFY(!f.box.DownShowRect());
        f.box.LayoutEntries();
        QVERIFY(!f.box.ItemByIndex(3)->IsSelected());

        // An index with no entry: no entry, no mark.
        f.box.setItemIndex(9);
        QCOMPARE(f.box.Selected(), nullptr);
        QCOMPARE(f.menu.Items().ItemIndex(), 9);
    }

    void removingEntriesKeepsTheCurrentOne() {
        Fixture f(kFive);
        f.box.setItemIndex(3);
        f.box.MouseMove(f.centreOf(4));
        f.box.RemoveItem(1); // below the current: the current index follows its entry
        QCOMPARE(f.box.ItemIndex(), 2);
        QCOMPARE(f.box.Selected()->Text(), QStringLiteral("SELECT ALL"));
        f.box.RemoveItem(3); // the hovered entry goes: no dangling hover
        QCOMPARE(f.box.MoveOverItem(), nullptr);
        QCOMPARE(f.box.Count(), 3);
        QCOMPARE(f.rectOf(2), QRectF(0, 60, 200, 30));
        f.box.Clear();
        QCOMPARE(f.box.Count(), 0);
    }

    void keysMoveTheCurrentEntry() {
        QStringList seventeen;
        for (int i = 0; i < 17; ++i)
            seventeen << QStringLiteral("ENTRY %1").arg(i);
        Fixture f(seventeen);
        struct Step {
            int key;
            int expected;
        };
        const Step steps[] = {
            {Qt::Key_Up, -1}, // nothing current: Up does nothing
            {Qt::Key_Down, 0},  {Qt::Key_Down, 1}, {Qt::Key_End, 16}, {Qt::Key_Down, 16}, {Qt::Key_Right, 16},
            {Qt::Key_Left, 15}, {Qt::Key_Home, 0}, {Qt::Key_Up, 0},   {Qt::Key_Left, 0},  {Qt::Key_Right, 1},
        };
        for (const Step& step : steps) {
            int key = step.key;
            QString none;
            QVERIFY(f.box.KeyDown(key, none));
            QCOMPARE(key, 0); // consumed even when nothing changed
            QCOMPARE(f.box.ItemIndex(), step.expected);
        }
        int enter = Qt::Key_Return;
        QString none;
        QVERIFY(!f.box.KeyDown(enter, none)); // a choice is made with the mouse only
        QCOMPARE(enter, int(Qt::Key_Return));
        // The list is 17 x 30 high but shows 510: it scrolls the current entry into view.
        f.box.setSize(QSizeF(200, 100));
        int end = Qt::Key_End;
        f.box.KeyDown(end, none);
        QCOMPARE(f.box.ScrollOffset().y(), 510.0 - 100.0);
        QCOMPARE(f.box.ItemByPoint(QPointF(10, 95)), f.box.ItemByIndex(16));
        int home = Qt::Key_Home;
        f.box.KeyDown(home, none);
        QCOMPARE(f.box.ScrollOffset().y(), 0.0);
    }

    void typeAheadTakesTheFirstMatch() {
        Fixture f({"Paste", "Cut", "Copy", "", "cancel"});
        int noKey = 0;
        QString typed = QStringLiteral("c");
        f.box.KeyDown(noKey, typed);
        QCOMPARE(f.box.ItemIndex(), 1);
        QVERIFY(typed.isEmpty());
        typed = QStringLiteral("C");
        f.box.KeyDown(noKey, typed);
        QCOMPARE(f.box.ItemIndex(), 1); // always the first match
        typed = QStringLiteral("x");
        f.box.KeyDown(noKey, typed);
        QCOMPARE(f.box.ItemIndex(), 1);
        QVERIFY(typed.isEmpty());
        // An empty list does nothing.
        TdnMenuBox empty;
        int down = Qt::Key_Down;
        QVERIFY(!empty.KeyDown(down, typed));
    }

    void styleWithoutNormalShowDrawsNoStateParts() {
        auto style = std::make_shared<kv::TdnMenuStyle>(*kv::TdnMenuStyle::Default());
        style->RemovePart(QStringLiteral("normalshow"));
        Fixture f(kFive, true);
        f.menu.setStyle(style);
        f.box.ApplyStyle();
        f.box.setItemIndex(2);
        f.box.MouseMove(f.centreOf(1));
        QVERIFY(!f.box.OverShowRect());
        QVERIFY(!f.box.DownShowRect());
        QVERIFY(f.box.NormalShowRects().empty());
        // A part of the wrong kind is not used either.
        auto wrongKind = std::make_shared<kv::TdnMenuStyle>(*kv::TdnMenuStyle::Default());
        wrongKind->SetPart(QStringLiteral("normalshow"),
                           kv::TdnStylePart{kv::TdnStylePart::Kind::Image, TuiBrush{}, true});
        f.menu.setStyle(wrongKind);
        f.box.ApplyStyle();
        QVERIFY(!f.box.Look().NormalShow);
        QVERIFY(f.box.Look().OverShow);
    }

    void fillsFromTheMenuOrTheLevelParameters() {
        // The menu's parameters: a fill of style none keeps the style's own fill.
        Fixture f(kFive, true);
        const TuiBrush styleNormal = kv::TdnMenuStyle::Default()->FindStyleResource("normalshow")->Fill;
        f.menu.Parameters().ItemNormalFill = TuiBrush::none();
        f.menu.Parameters().ItemOverFill = TuiBrush::solid(QColor(1, 2, 3));
        f.box.ApplyStyle();
        QCOMPARE(f.box.Look().NormalShow.value(), styleNormal);
        QCOMPARE(f.box.Look().OverShow.value(), TuiBrush::solid(QColor(1, 2, 3)));
        QCOMPARE(f.box.Look().DownShow.value(), TuiBrush::solid(QColor(0, 0, 0))); // the default: black

        // A level's own parameters: every fill is taken, none included.
        f.menu.Items().setUseParentParameter(false);
        f.menu.Items().Parameters().ItemNormalFill = TuiBrush::none();
        f.box.ApplyStyle();
        QVERIFY(f.box.Look().NormalShow.value().isNone());

        // Without custom parameters the style's blur parts serve, whatever the parameters say.
        f.menu.setUseCustomMenuParams(false);
        f.box.ApplyStyle();
        QCOMPARE(f.box.Look().NormalShow.value(),
                 kv::TdnMenuStyle::Default()->FindStyleResource("blurnormalshow")->Fill);
    }

    void backgroundImageOnlyWhenLargerThanOnePixel() {
        Fixture f(kFive, true);
        struct Case {
            QSize size;
            bool shown;
        };
        for (const Case c : {Case{QSize(1, 1), false}, Case{QSize(2, 1), true}, Case{QSize(0, 0), false}}) {
            QImage image;
            if (!c.size.isEmpty()) {
                image = QImage(c.size, QImage::Format_ARGB32);
                image.fill(Qt::red);
            }
            f.menu.Parameters().BGImage = image;
            f.box.ApplyStyle();
            QCOMPARE(f.box.Look().BackgroundImageVisible, c.shown);
        }
        // The background resource: shown (empty without a skin image of that name), margins applied.
        QVERIFY(!f.box.Look().AlternatingBackgroundVisible);
        f.menu.Parameters().BGResource = QStringLiteral("no-such-menu-background.png");
        f.menu.Parameters().BGMargins = kv::TuiBounds{2, 3, 4, 5};
        f.box.ApplyStyle();
        QVERIFY(f.box.Look().AlternatingBackgroundVisible);
        QVERIFY(f.box.Look().AlternatingBackground.isNull());
        QCOMPARE(f.box.Margins(), (kv::TuiBounds{2, 3, 4, 5}));
    }

    void entryPartsAndCheckMarks() {
        Fixture f(kFive, true);
        TdnMenuBoxItem& entry = *f.box.ItemByIndex(2);
        QVERIFY(entry.Look().HasCheck && entry.Look().CheckVisible);
        QVERIFY(!entry.Look().CheckMarkVisible);
        QVERIFY(!entry.Look().IconBoxVisible); // the level has no images
        QCOMPARE(entry.EnclosingMenuBox(), &f.box);

        // The current entry shows the check mark, as does a checked one.
        f.box.setItemIndex(2);
        QVERIFY(entry.Look().CheckMarkVisible);
        f.menu.Parameters().MenuShowSelectedCheckMark = false;
        entry.ApplyStyle();
        QVERIFY(!entry.Look().CheckMarkVisible);
        entry.setIsChecked(true);
        QVERIFY(entry.Look().CheckMarkVisible);

        // A check-mark image of more than one pixel replaces the path.
        QImage tick(QSize(8, 8), QImage::Format_ARGB32);
        tick.fill(Qt::black);
        f.menu.Parameters().ItemCheckImage = tick;
        entry.ApplyStyle();
        QVERIFY(entry.Look().CheckMarkImageVisible);
        QVERIFY(!entry.Look().CheckMarkVisible);

        // ItemShowCheck hides the check part; the sub-menu marker follows IsExtender.
        f.menu.Parameters().ItemShowCheck = false;
        entry.ApplyStyle();
        QVERIFY(!entry.Look().CheckVisible);
        entry.setIsExtender(true);
        QVERIFY(entry.Look().ExtenderVisible);
        entry.setIsExtender(false);
        QVERIFY(!entry.Look().ExtenderVisible);

        // Fonts: the menu's with custom parameters, the level's defaults without.
        f.menu.Parameters().ItemFont.Family = QStringLiteral("Verdana");
        entry.ApplyStyle();
        QCOMPARE(entry.Font().Family, QStringLiteral("Verdana"));
        QVERIFY(entry.Look().TextEffectEnabled);
        f.menu.setUseCustomMenuParams(false);
        entry.ApplyStyle();
        QCOMPARE(entry.Font().Family, QStringLiteral("Tahoma"));
        QVERIFY(!entry.Look().TextEffectEnabled);

        // Icons come from the level's image list by the item's ImageIndex.
        kv::TuiImageList icons;
        QImage icon(QSize(4, 4), QImage::Format_ARGB32);
        icon.fill(Qt::blue);
        icons << QImage() << icon;
        f.menu.Items().setImages(&icons);
        f.menu.Items()[2].setImageIndex(1);
        entry.ApplyStyle();
        QVERIFY(entry.Look().IconVisible);
        QCOMPARE(entry.Look().Icon, icon);
        f.menu.Items()[2].setImageIndex(7);
        entry.ApplyStyle();
        QVERIFY(entry.Look().Icon.isNull());
    }

    void textWidthGrowsWithTheText() {
        Fixture f(kFive);
        const TdnMenuBoxItem& entry = *f.box.ItemByIndex(0);
        const double shortWidth = entry.TextWidth(QStringLiteral("CUT"));
        const double longWidth = entry.TextWidth(QStringLiteral("CUT CUT CUT CUT"));
        QVERIFY(shortWidth > 0);
        QVERIFY(longWidth > 3 * shortWidth);
        QCOMPARE(entry.TextWidth(QString()), 0.0);
    }
};

QTEST_MAIN(TestMenuBox)
#include "test_popup_menu_list.moc"
