#pragma once
// Menu display (TdnMenuLevelDisplay, with TdnMenuLevelItemLook, TdnMenuTarget and TdnMenuPlacement): a
// menu level becomes a pop-up window holding one list with one entry per item.
//  - BuildLevelPopup creates the pop-up, list and entries at the level's first showing (and keeps
//    them), refreshes them at later showings (entries follow the items; texts, identifiers and marks
//    are renewed), marks the current entry and sizes the pop-up.
//  - ShowLevel opens it at a placement relative to a target; when the pop-up would reach the right
//    screen edge it moves to the left of the target's window. The result is kept on the screen.
//  - Resting the pointer on an entry with sub-items opens its sub-level to the right at once; other
//    sub-levels of the level close first.
//  - Releasing the mouse on an ordinary entry closes every pop-up of the menu (each raising the
//    menu's OnMenuClose, deeper levels first), then activates the item when the left button was
//    pressed on that same entry.

#include "skin/PopupMenu.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <memory>
#include <optional>

class QScreen;
class QWidget;

namespace kv {

class TdnMenuBox;
class TdnMenuBoxItem;
class TdnMenuPopup;

// The display objects of one level, created at its first showing.
class TdnMenuLevelDisplay {
public:
    explicit TdnMenuLevelDisplay(TdnMenuItemsEx& level) : FLevel(level) {}
    // Detaches the pop-up from the level and releases it.
    ~TdnMenuLevelDisplay();
    TdnMenuLevelDisplay(const TdnMenuLevelDisplay&) = delete;
    TdnMenuLevelDisplay& operator=(const TdnMenuLevelDisplay&) = delete;

    TdnMenuItemsEx& Level() const { return FLevel; }
    // The level's pop-up (null before the first showing, or after the window it was created under
    // was destroyed: the next showing creates it again).
    TdnMenuPopup* Popup() const { return FdnPopup; }
    // The level's list (null when there is no pop-up).
    TdnMenuBox* MenuBox() const;
    bool IsOpen() const;

private:
    friend void BuildLevelPopup(TdnMenuItemsEx& L, QScreen* screen);
    TdnMenuItemsEx& FLevel;
    QPointer<TdnMenuPopup> FdnPopup;
};

// The item height H and entry cursor C of a level at its next build.
struct TdnMenuLevelItemLook {
    double Height = 40;
    Qt::CursorShape Cursor = Qt::ArrowCursor;
};
TdnMenuLevelItemLook LevelItemLook(const TdnMenuItemsEx& L);

// A placement target in screen pixels.
struct TdnMenuTarget {
    QPoint ScreenPos; // top-left corner
    QSize Size;       // width and height
    QRect WindowRect; // the window that holds the target
    QScreen* Screen = nullptr;
};
// The target's top-left corner in screen pixels.
QPoint TargetScreenPosition(const QWidget* Target);
TdnMenuTarget MenuTargetOf(const QWidget* Target);
// An entry of an open pop-up as a target.
TdnMenuTarget MenuTargetOf(const TdnMenuPopup& popup, const TdnMenuBoxItem& entry);

// Everything the placement of a pop-up window depends on.
struct TdnMenuPlacement {
    TuiPlacement Placement = TuiPlacement::Bottom;
    TdnMenuTarget Target;
    QPoint Cursor;                            // the mouse pointer, for the mouse placements
    std::optional<QRectF> PlacementRectangle; // target coordinates (screen for Absolute)
    QSize PopupSize;
    QRect Screen;        // the whole screen
    QRect WorkArea;      // the part windows may cover
    bool InRect = false; // the placement-rectangle variant of the edge rule
};
// The top-left corner of the pop-up's window: the placement, kept inside the work area, then the
// right-edge rule (the pop-up moves to the left of the target's window; with a placement rectangle,
// left by the target's width and 20 down), finally kept on the screen again.
QPoint PlaceMenuPopup(const TdnMenuPlacement& placement);

// Builds or refreshes the level's pop-up, list and entries and sizes the pop-up; does not open it.
// `screen` limits the height (null: the primary screen).
void BuildLevelPopup(TdnMenuItemsEx& L, QScreen* screen = nullptr);
// Builds and opens the level's pop-up at `Placement` relative to `Target`.
void ShowLevel(TdnMenuItemsEx& L, QWidget* Target, TuiPlacement Placement);
void ShowLevel(TdnMenuItemsEx& L, const TdnMenuTarget& Target, TuiPlacement Placement);
// The same with a placement rectangle.
void ShowLevelInRect(TdnMenuItemsEx& L, QWidget* Target, TuiPlacement Placement, const TuiBounds& Rectangle);

// The close hook of every level's pop-up: raises the root menu's OnMenuClose with Sender = L.
void LevelPopupClosed(TdnMenuItemsEx& L);
// Closes L's sub-levels (deeper ones first), then L's pop-up.
void CloseLevelPopups(TdnMenuItemsEx& L);
// Closes every pop-up of L's menu.
void CloseAllPopups(TdnMenuItemsEx& L);
// Sets ItemIndex -1 on every level of L's tree except `Except`.
void ClearItemIndexes(TdnMenuItemsEx& L, const TdnMenuItemsEx* Except);
// Sets ItemIndex -1 on every level of L's menu except L.
void ClearOtherItemIndexes(TdnMenuItemsEx& L);

// The hover handling of L's list: the pointer moved onto entry E.
void MenuLevelHover(TdnMenuItemsEx& L, TdnMenuBoxItem& E);
// The release handling of L's list: the mouse was released at `point` (list coordinates); Down is
// the entry the left button was pressed on (or null).
void MenuLevelRelease(TdnMenuItemsEx& L, TdnMenuBoxItem* Down, QPointF point);

} // namespace kv
