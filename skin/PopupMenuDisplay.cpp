/*
 * Turns a menu level into a pop-up window holding one list entry per item. BuildLevelPopup creates
 * the level's pop-up once, or reuses it. It syncs, fills and styles the entries, sizes the pop-up
 * and marks the current entry. showLevelAt builds the level, hooks the pop-up's close to
 * LevelPopupClosed, collects the target, pointer and screen geometry into a TdnMenuPlacement, and
 * opens the pop-up at PlaceMenuPopup's point. Hover and release close other pop-ups recursively.
 * After each close they check the level's weak alive token, because close handlers may destroy
 * levels partway through a walk.
 */
#include "skin/PopupMenuDisplay.h"

#include "skin/PopupMenuList.h"
#include "skin/PopupMenuWindow.h"
#include "skin/lang/TranslateEngine.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>

namespace kv {

namespace {
int ceilToInt(double value) {
    if (!(value > 0))
        return 0;
    return value >= double(INT_MAX) ? INT_MAX : int(std::ceil(value));
}

// Entry of item `item` as the build fills it in.
void fillEntry(TdnMenuBoxItem& entry, const TdnMenuItemEx& item) {
    entry.setIsChecked(item.Checked());
    entry.SetSelectedMark(item.IsSelected());
    // Text passes through TranslateText at every build, so a changed caption shows at the next
    // showing.
    entry.setText(TranslateText(item.Caption()));
    entry.setIsExtender(item.HasSubItems());
    entry.setItemID(item.ItemID());
    entry.setVisible(true);
}

// The identifier is widened to qint64 before comparing with the menu-wide shared selected
// identifier; in BuildLevelPopup the last matching item of a level wins.
bool matchesSelectedID(const TdnMenuItemEx& item) {
    return qint64(item.ItemID()) == TdnMenuEx::SharedSelectedMenuID();
}

// The primary screen can itself be null, so callers still test the result.
QScreen* screenOr(QScreen* screen) {
    return screen ? screen : QGuiApplication::primaryScreen();
}

// The level holding the item that owns `level`, or null for the top level.
TdnMenuItemsEx* parentLevel(const TdnMenuItemsEx& level) {
    // Goes from the item that owns the level to the level containing that item; a level with no
    // owner item is a top level.
    return level.OwnerItem() ? level.OwnerItem()->GetOwner() : nullptr;
}

// Climbs parentLevel until it returns null, so CloseAllPopups and ClearOtherItemIndexes always
// start from the root level of L's tree.
TdnMenuItemsEx* topLevel(TdnMenuItemsEx& level) {
    TdnMenuItemsEx* top = &level;
    while (TdnMenuItemsEx* up = parentLevel(*top))
        top = up;
    return top;
}

void showLevelAt(TdnMenuItemsEx& L, const TdnMenuTarget& target, TuiPlacement placement,
                 const std::optional<QRectF>& rectangle) {
    QScreen* screen = screenOr(target.Screen);
    BuildLevelPopup(L, screen);
    TdnMenuLevelDisplay* display = L.Display();
    TdnMenuPopup* popup = display ? display->Popup() : nullptr;
    // A level without a root menu is not built, so nothing opens.
    if (!popup)
        return;
    TdnMenuItemsEx* level = &L;
    // The hook captures the level, so closing the pop-up raises the root menu's OnMenuClose with
    // this level as sender.
    popup->OnClosePopup = [level] { LevelPopupClosed(*level); };

    TdnMenuPlacement where;
    where.Placement = placement;
    where.Target = target;
    where.Cursor = screen ? QCursor::pos(screen) : QCursor::pos();
    where.PlacementRectangle = rectangle;
    where.PopupSize = popup->PopupSize();
    where.Screen = screen ? screen->geometry() : QRect(0, 0, 1 << 16, 1 << 16);
    where.WorkArea = screen ? screen->availableGeometry() : where.Screen;
    where.InRect = rectangle.has_value();
    // PopupSize was read after the build above, so placement uses the freshly computed size.
    popup->Popup(PlaceMenuPopup(where));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Display objects of a level

TdnMenuLevelDisplay::~TdnMenuLevelDisplay() {
    // The member is cleared before Detach and Release, so anything reached from those calls finds
    // no pop-up on this display.
    if (TdnMenuPopup* popup = FdnPopup) {
        FdnPopup = nullptr;
        popup->Detach();
        popup->Release();
    }
}

TdnMenuBox* TdnMenuLevelDisplay::MenuBox() const {
    return FdnPopup ? &FdnPopup->MenuBox() : nullptr;
}

bool TdnMenuLevelDisplay::IsOpen() const {
    return FdnPopup && FdnPopup->IsOpen();
}

// Without custom parameters every level gets height 40 and the arrow cursor. With parent
// parameters the root's ItemHeight has a floor of 20 (12 becomes 20). Otherwise the level's own
// values apply unclamped.
TdnMenuLevelItemLook LevelItemLook(const TdnMenuItemsEx& L) {
    const TdnMenuEx* root = L.RootMenu();
    if (!root || !root->UseCustomMenuParams())
        return {40, Qt::ArrowCursor};
    if (L.UseParentParameter())
        return {double(std::max(root->Parameters().ItemHeight, 20)), root->Parameters().ItemCursor};
    return {double(L.Parameters().ItemHeight), L.Parameters().ItemCursor};
}

// ---------------------------------------------------------------------------------------------
// Build

void BuildLevelPopup(TdnMenuItemsEx& L, QScreen* screen) {
    // With no root menu the display is not even created.
    TdnMenuEx* root = L.RootMenu();
    if (!root)
        return;
    const TdnMenuLevelItemLook look = LevelItemLook(L);
    TdnMenuLevelDisplay& display = L.EnsureDisplay();
    const QScreen* shownOn = screenOr(screen);
    // INT_MAX when no screen is known means the height is never capped.
    const int screenHeight = shownOn ? shownOn->geometry().height() : INT_MAX;

    int selected = -1;
    double total = 0;
    TdnMenuPopup* popup = display.FdnPopup;
    // Created only once, under the root's PopupParent. FdnPopup is a QPointer, so if that parent
    // destroys the pop-up it reads null and is recreated here.
    if (!popup) {
        popup = new TdnMenuPopup(L, root->PopupParent());
        display.FdnPopup = popup;
        popup->MenuBox().ApplyStyle();
    }
    TdnMenuBox& box = popup->MenuBox();
    // New entries for new items; heights and cursors of existing entries stay.
    for (int i = box.Count(); i < L.Count(); ++i) {
        const TdnMenuItemEx& item = *L.GetItem(i);
        TdnMenuBoxItem& entry = box.AddItem();
        // An item height of 0 means the level's look height, e.g. 40.
        entry.setHeight(item.ItemHeight() != 0 ? item.ItemHeight() : look.Height);
        entry.setCursor(look.Cursor);
    }
    // Entries are removed from the end, so entry i keeps matching item i.
    while (box.Count() > L.Count())
        box.RemoveItem(box.Count() - 1);
    // Every entry is refilled at each build; total sums the entry heights for sizing.
    for (int i = 0; i < L.Count(); ++i) {
        const TdnMenuItemEx& item = *L.GetItem(i);
        TdnMenuBoxItem& entry = *box.ItemByIndex(i);
        fillEntry(entry, item);
        total += entry.Height();
        if (matchesSelectedID(item))
            selected = i;
    }
    // Fills, fonts and marks as the parameters say now.
    box.ApplyStyle();
    for (int i = 0; i < box.Count(); ++i)
        box.ItemByIndex(i)->ApplyStyle();

    const TMenuParams& rootParams = root->Parameters();
    const TMenuParams& ownParams = L.Parameters();
    const bool custom = root->UseCustomMenuParams();
    QSize size = popup->PopupSize();

    // Height.
    if (L.UseParentParameter()) {
        // Entry heights plus the root margins, the margins only with custom parameters;
        // CustomHeight overrides even the screen cap. Example: three entries of 40 with margins 4
        // and 4 give 128.
        double wanted = total;
        if (custom)
            wanted += rootParams.BGMargins.Top + rootParams.BGMargins.Bottom;
        if (rootParams.CustomHeight != 0)
            size.setHeight(rootParams.CustomHeight);
        else
            size.setHeight(std::min(ceilToInt(wanted), screenHeight));
    } else {
        // Adds 5 and the top and bottom margins from the root's parameters, and only ever grows
        // the current height: 120+5+8 = 133 replaces 100, but 200 stays 200. CustomHeight then
        // overrides, and the screen height caps both.
        const double wanted = total + 5 + rootParams.BGMargins.Top + rootParams.BGMargins.Bottom;
        if (ceilToInt(wanted) > size.height())
            size.setHeight(ceilToInt(wanted));
        if (ownParams.CustomHeight != 0)
            size.setHeight(ownParams.CustomHeight);
        if (screenHeight < size.height())
            size.setHeight(screenHeight);
    }

    // Width: from the longest caption (more than one character), measured in the entry showing it.
    QString longest = QStringLiteral(" ");
    // Since longest starts as one space, only captions of two or more characters pick an entry; on
    // ties the first wins. With none, the width is left unchanged.
    TdnMenuBoxItem* widest = nullptr;
    for (int i = 0; i < box.Count(); ++i) {
        TdnMenuBoxItem* entry = box.ItemByIndex(i);
        if (entry->Text().size() > longest.size()) {
            longest = entry->Text();
            widest = entry;
        }
    }
    // The width is recomputed only while the pop-up is closed; an open pop-up keeps its width,
    // though its height may change.
    const bool open = popup->IsOpen();
    if (widest) {
        if (L.UseParentParameter()) {
            // The font is set on the widest entry before measuring, so TextWidth measures with the
            // font the level shows.
            widest->setFont(custom ? rootParams.ItemFont : L.ItemDefaultFont());
            widest->setFontFill(custom ? rootParams.ItemFontFill : L.ItemDefaultFontFill());
            // Text width plus 100, e.g. 80 gives 180, plus the root's side margins when custom.
            double wanted = widest->TextWidth(longest) + 100;
            if (custom)
                wanted += rootParams.BGMargins.Left + rootParams.BGMargins.Right;
            if (!open)
                size.setWidth(rootParams.CustomWidth != 0 ? rootParams.CustomWidth : ceilToInt(wanted));
        } else {
            widest->setFont(ownParams.ItemFont);
            widest->setFontFill(ownParams.ItemFontFill);
            // Without ItemAutoSize the fixed ItemWidth is used; the level's own side margins are
            // added either way.
            double wanted = ownParams.ItemAutoSize ? widest->TextWidth(longest) + 100 : ownParams.ItemWidth;
            wanted += ownParams.BGMargins.Left + ownParams.BGMargins.Right;
            if (!open)
                size.setWidth(ownParams.CustomWidth != 0 ? ownParams.CustomWidth : ceilToInt(wanted));
        }
    }
    popup->setPopupSize(size);
    // Layout runs after setPopupSize, so entries fit the new size.
    box.LayoutEntries();

    // The current entry: the one with the selected identifier, else the level's remembered one (when
    // the menu remembers it).
    if (selected < 0 && root->RememberCurrentEntry())
        selected = L.ItemIndex();
    // -1 leaves no current entry when neither the shared identifier nor a remembered index
    // applies.
    box.forceItemIndex(selected);
}

// ---------------------------------------------------------------------------------------------
// Placement

QPoint TargetScreenPosition(const QWidget* Target) {
    // A null widget gives (0,0).
    return Target ? Target->mapToGlobal(QPoint(0, 0)) : QPoint();
}

// A null widget gives an empty target with a null screen.
TdnMenuTarget MenuTargetOf(const QWidget* Target) {
    TdnMenuTarget target;
    if (!Target)
        return target;
    target.ScreenPos = TargetScreenPosition(Target);
    target.Size = Target->size();
    // The frame of the target's top-level window; PlaceMenuPopup's right-edge rule moves the
    // pop-up to the left of it.
    target.WindowRect = Target->window()->frameGeometry();
    target.Screen = Target->screen();
    return target;
}

TdnMenuTarget MenuTargetOf(const TdnMenuPopup& popup, const TdnMenuBoxItem& entry) {
    const QRectF rect = popup.MenuBox().EntryRect(entry);
    TdnMenuTarget target;
    // The entry's rectangle is mapped through the pop-up itself; its corner is truncated and its
    // size rounded.
    target.ScreenPos = popup.mapToGlobal(QPoint(int(rect.left()), int(rect.top())));
    target.Size = QSize(qRound(rect.width()), qRound(rect.height()));
    target.WindowRect = popup.frameGeometry();
    target.Screen = popup.screen();
    return target;
}

QPoint PlaceMenuPopup(const TdnMenuPlacement& p) {
    const int w = p.PopupSize.width();
    const int h = p.PopupSize.height();
    const QRect target(p.Target.ScreenPos, p.Target.Size);
    QRect ref = target;
    // The rectangle is offset by the target's corner and is ignored when empty or Absolute.
    // Example: target at (100,200) and rectangle (10,5)-(60,25) give ref (110,205) of size 50x20.
    if (p.PlacementRectangle && !p.PlacementRectangle->isEmpty() && p.Placement != TuiPlacement::Absolute)
        ref = p.PlacementRectangle->translated(target.topLeft()).toRect();

    QPoint pos;
    switch (p.Placement) {
    case TuiPlacement::Bottom:
        pos = QPoint(ref.x(), ref.y() + ref.height());
        break;
    case TuiPlacement::Top:
        pos = QPoint(ref.x(), ref.y() - h);
        break;
    case TuiPlacement::Left:
        pos = QPoint(ref.x() - w, ref.y());
        break;
    case TuiPlacement::Right:
        pos = QPoint(ref.x() + ref.width(), ref.y());
        break;
    case TuiPlacement::Center:
        // Centred on ref: ref width 50 and pop-up width 150 shift x by -50.
        pos = QPoint(ref.x() + (ref.width() - w) / 2, ref.y() + (ref.height() - h) / 2);
        break;
    case TuiPlacement::BottomCenter:
        pos = QPoint(ref.x() + (ref.width() - w) / 2, ref.y() + ref.height());
        break;
    case TuiPlacement::TopCenter:
        pos = QPoint(ref.x() + (ref.width() - w) / 2, ref.y() - h);
        break;
    case TuiPlacement::LeftCenter:
        pos = QPoint(ref.x() - w, ref.y() + (ref.height() - h) / 2);
        break;
    case TuiPlacement::RightCenter:
        pos = QPoint(ref.x() + ref.width(), ref.y() + (ref.height() - h) / 2);
        break;
    case TuiPlacement::Mouse:
        pos = p.Cursor;
        break;
    case TuiPlacement::MouseCenter:
        pos = p.Cursor - QPoint(w / 2, h / 2);
        break;
    case TuiPlacement::Absolute:
        // Absolute takes the rectangle's corner as screen coordinates, or else the target's
        // corner.
        pos = p.PlacementRectangle ? p.PlacementRectangle->topLeft().toPoint() : target.topLeft();
        break;
    }

    // An invalid work area falls back to the whole screen.
    const QRect work = p.WorkArea.isValid() ? p.WorkArea : p.Screen;
    // The upper bound never drops below the left or top edge, so a pop-up larger than the work
    // area pins there. For work area 0..1920 and w 300, x stays within 0..1620.
    auto keepInside = [&work, w, h](QPoint at) {
        at.setX(std::clamp(at.x(), work.left(), std::max(work.left(), work.left() + work.width() - w)));
        at.setY(std::clamp(at.y(), work.top(), std::max(work.top(), work.top() + work.height() - h)));
        return at;
    };
    // The pop-up opens inside the work area: one that would pass its bottom opens above the target
    // (or the pointer) instead.
    if (pos.y() + h > work.top() + work.height()) {
        // Only Bottom, BottomCenter and Mouse flip upward; other placements are just clamped.
        if (p.Placement == TuiPlacement::Bottom || p.Placement == TuiPlacement::BottomCenter)
            pos.setY(ref.y() - h);
        else if (p.Placement == TuiPlacement::Mouse)
            pos.setY(p.Cursor.y() - h);
    }
    pos = keepInside(pos);

    // Right screen edge: the pop-up goes to the left of the target's window (with a placement
    // rectangle: left by the target's width and 20 down) unless that leaves the screen.
    if (target.x() + target.width() + w >= p.Screen.x() + p.Screen.width()) {
        QPoint moved = pos;
        if (p.InRect)
            moved = QPoint(pos.x() - p.Target.Size.width(), pos.y() + 20);
        else
            moved.setX(p.Target.WindowRect.x() - w);
        // The move is kept only when its x stays at or right of the work area's left edge.
        if (moved.x() >= work.left())
            pos = keepInside(moved);
    }
    return pos;
}

void ShowLevel(TdnMenuItemsEx& L, QWidget* Target, TuiPlacement Placement) {
    // A null widget builds and shows nothing.
    if (!Target)
        return;
    showLevelAt(L, MenuTargetOf(Target), Placement, std::nullopt);
}

void ShowLevel(TdnMenuItemsEx& L, const TdnMenuTarget& Target, TuiPlacement Placement) {
    showLevelAt(L, Target, Placement, std::nullopt);
}

void ShowLevelInRect(TdnMenuItemsEx& L, QWidget* Target, TuiPlacement Placement, const TuiBounds& Rectangle) {
    if (!Target)
        return;
    // TuiBounds edges become a QRectF in target coordinates.
    const QRectF rect(QPointF(Rectangle.Left, Rectangle.Top), QPointF(Rectangle.Right, Rectangle.Bottom));
    showLevelAt(L, MenuTargetOf(Target), Placement, rect);
}

// ---------------------------------------------------------------------------------------------
// Closing

void LevelPopupClosed(TdnMenuItemsEx& L) {
    const TdnMenuEx* root = L.RootMenu();
    // Nothing is raised when the level has no root menu or the root has no OnMenuClose handler.
    if (root && root->OnMenuClose()) {
        auto notify = root->OnMenuClose();
        notify(&L);
    }
}

void CloseLevelPopups(TdnMenuItemsEx& L) {
    // Closing pop-ups raises OnMenuClose, which may destroy this level, so the token is checked
    // after each sub-level close. Sub-levels close deepest first, and this level's pop-up closes
    // last.
    const std::weak_ptr<void> alive = L.AliveToken();
    for (int i = 0; i < L.Count(); ++i) {
        TdnMenuItemEx* item = L.GetItem(i);
        if (item->HasSubItems())
            CloseLevelPopups(item->SubItems());
        if (alive.expired())
            return; // a close handler deleted the level
    }
    TdnMenuLevelDisplay* display = L.Display();
    // Levels never built or already closed are skipped.
    if (display && display->IsOpen())
        display->Popup()->ClosePopup();
}

void CloseAllPopups(TdnMenuItemsEx& L) {
    CloseLevelPopups(*topLevel(L));
}

// Children are cleared before the level itself; the walk still enters Except's sub-levels, so only
// Except keeps its index.
void ClearItemIndexes(TdnMenuItemsEx& L, const TdnMenuItemsEx* Except) {
    for (int i = 0; i < L.Count(); ++i) {
        TdnMenuItemEx* item = L.GetItem(i);
        if (item->HasSubItems())
            ClearItemIndexes(item->SubItems(), Except);
    }
    if (&L != Except)
        L.setItemIndex(-1);
}

void ClearOtherItemIndexes(TdnMenuItemsEx& L) {
    ClearItemIndexes(*topLevel(L), &L);
}

// ---------------------------------------------------------------------------------------------
// Hover and release

void MenuLevelHover(TdnMenuItemsEx& L, TdnMenuBoxItem& E) {
    // Every sub-level of L closes, including the one about to reopen, so at most one stays open.
    // Index and extender are read before the closes, whose handlers may change the level.
    const std::weak_ptr<void> alive = L.AliveToken();
    const int index = E.Index();
    const bool extender = E.IsExtender();
    for (int i = 0; i < L.Count(); ++i) {
        TdnMenuItemEx* item = L.GetItem(i);
        if (item->HasSubItems())
            CloseLevelPopups(item->SubItems());
        if (alive.expired())
            return;
    }
    TdnMenuLevelDisplay* display = L.Display();
    TdnMenuPopup* popup = display ? display->Popup() : nullptr;
    if (!popup)
        return;
    if (extender) {
        // Checked against both items and entries, which can differ when items changed after the
        // build.
        if (index < 0 || index >= L.Count() || index >= popup->MenuBox().Count())
            return;
        TdnMenuItemEx* item = L.GetItem(index);
        if (!item->HasSubItems())
            return; // the item lost its sub-items since the level was shown
        // The sub-level is built afresh and placed right of the entry's on-screen rectangle.
        ShowLevel(item->SubItems(), MenuTargetOf(*popup, *popup->MenuBox().ItemByIndex(index)),
                  TuiPlacement::Right);
    } else {
        // An ordinary entry returns focus to this pop-up.
        popup->setFocus(Qt::PopupFocusReason);
    }
}

void MenuLevelRelease(TdnMenuItemsEx& L, TdnMenuBoxItem* Down, QPointF point) {
    TdnMenuLevelDisplay* display = L.Display();
    TdnMenuPopup* popup = display ? display->Popup() : nullptr;
    if (!popup)
        return;
    // The shared pointer keeps the list alive through the event processing and closes below, which
    // may destroy the pop-up.
    const std::shared_ptr<TdnMenuBox> box = popup->SharedMenuBox();
    TdnMenuBoxItem* entry = box->ItemByPoint(point);
    // Releasing over no entry, or over an extender, leaves every pop-up open.
    if (!entry || entry->IsExtender())
        return;
    // A press on one entry and a release on another closes the menu without executing anything.
    const bool chosen = entry == Down;
    const std::weak_ptr<void> alive = L.AliveToken();

    // Let the pressed look go before the menu closes.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Both the events and the closes can run handlers that destroy the level, hence the token
    // checks after each.
    if (alive.expired())
        return;
    CloseAllPopups(L);
    if (alive.expired())
        return;
    ClearOtherItemIndexes(L);
    if (!chosen)
        return;
    // The list's current index decides the item, not the entry under the release point, and it is
    // range-checked against the items.
    const int index = box->ItemIndex();
    if (index >= 0 && index < L.Count())
        ExecuteItem(*L.GetItem(index));
}

} // namespace kv
