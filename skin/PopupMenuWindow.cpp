/*
 * Paints a menu list and runs the pop-up windows of menu levels, with pointer state shared across
 * the pop-ups of one menu. A registry of live pop-ups, kept in order of last opening, lets any
 * window find the open pop-up of the same menu under the pointer (popupAt), so an event that
 * arrives at one window is handed to the list beneath the pointer. Globals hold the hover and
 * capture pop-ups and where the menu opened, and a dispatch-depth counter lets Release put off
 * deletion while an event is being handled. Each list's callbacks point back at the window and its
 * level, and Detach and the destructor clear them.
 */
#include "skin/PopupMenuWindow.h"

#include "skin/PopupMenuDisplay.h"
#include "skin/PopupMenuList.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPointer>
#include <QStyleHints>
#include <QWheelEvent>

#include <algorithm>
#include <vector>

namespace kv {

namespace {
// Every pop-up alive, in the order they were last opened.
std::vector<TdnMenuPopup*>& livePopups() {
    // The constructor appends, Popup moves the pop-up to the back, and the destructor erases it,
    // so the back is always the most recently opened.
    static std::vector<TdnMenuPopup*> popups;
    return popups;
}
// The pop-up whose list the pointer is over, and the one that got the last press (the mouse is
// captured by its list until the release).
QPointer<TdnMenuPopup> gHoverPopup;
// QPointer turns into null when its pop-up is deleted, so these globals never dangle.
QPointer<TdnMenuPopup> gCapturePopup;
// Depth of event handling inside any pop-up: pop-ups released meanwhile are deleted later.
int gDispatchDepth = 0;

// Where the pointer was when the top level of a menu last opened, and whether it has moved since.
struct TOpenedAt {
    // Menu is compared against FMenuKey (the level's root menu), which lets one record serve every
    // level of a menu.
    const void* Menu = nullptr;
    QPoint Pointer;
    // Moved starts true, so before any menu has opened, every press and release is taken.
    bool Moved = true;
};
TOpenedAt gOpenedAt;
// A press was held back because the pointer had not moved yet: its release is held back too.
bool gPressHeldBack = false;

// Widths of the entry's columns: check mark, icon, sub-menu marker.
constexpr double kCheckColumn = 24;
// Without a check part, the content starts 6 px from the left instead of 24.
constexpr double kNoCheckIndent = 6;
constexpr double kIconColumn = 22;
constexpr double kExtenderColumn = 18;

void fillRect(QPainter& painter, const QRectF& rect, const TuiBrush& brush) {
    if (!brush.isNone())
        painter.fillRect(rect, brush.Color);
}

// Shrinks the image to fit a maxSide square, keeping its aspect ratio and never enlarging it, then
// centres it in the cell.
void drawImageIn(QPainter& painter, const QRectF& cell, const QImage& image, double maxSide) {
    if (image.isNull())
        return;
    QSizeF size = image.size();
    // With maxSide 16, a 32x20 image scales into 16x16 and becomes 16x10, while a 10x8 image stays
    // 10x8.
    size.scale(std::min(maxSide, size.width()), std::min(maxSide, size.height()), Qt::KeepAspectRatio);
    const QRectF target(cell.center().x() - size.width() / 2, cell.center().y() - size.height() / 2,
                        size.width(), size.height());
    painter.drawImage(target, image);
}

// Lays an entry out from left to right: a 24 px check column (or a 6 px indent), a 22 px icon
// column when the icon box is visible, and a fixed 18 px marker column at the right; the text
// takes what is left. For a 200 px wide entry at x 0 with check and icon, and padding 3 on each
// side, the text runs from 49 and is 182-46-3-3 = 130 px wide.
void paintEntry(QPainter& painter, const TdnMenuBoxItem& entry, const QRectF& rect) {
    const TdnMenuBoxItemLook& look = entry.Look();
    double left = rect.left();
    // Check part with its mark (a tick path or the check-mark image).
    if (look.HasCheck && look.CheckVisible) {
        const QRectF cell(left, rect.top(), kCheckColumn, rect.height());
        // A showable check-mark image takes precedence over the drawn tick.
        if (look.CheckMarkImageVisible) {
            drawImageIn(painter, cell, look.CheckMarkImage, 16);
        } else if (look.HasCheckMark && look.CheckMarkVisible && !look.CheckMarkFill.isNone()) {
            const QPointF c = cell.center();
            QPainterPath tick;
            tick.moveTo(c + QPointF(-5, 0));
            tick.lineTo(c + QPointF(-1.5, 3.5));
            tick.lineTo(c + QPointF(5, -4));
            QPainterPathStroker stroker;
            stroker.setWidth(2);
            stroker.setCapStyle(Qt::RoundCap);
            stroker.setJoinStyle(Qt::RoundJoin);
            // The stroke is turned into an outline and filled, so the tick is 2 px wide with round
            // ends in the part's fill colour.
            painter.fillPath(stroker.createStroke(tick), look.CheckMarkFill.Color);
        }
        left += kCheckColumn;
    } else {
        left += kNoCheckIndent;
    }
    // Icon.
    if (look.HasIconBox && look.IconBoxVisible) {
        const QRectF cell(left, rect.top(), kIconColumn, rect.height());
        if (look.HasIcon && look.IconVisible)
            drawImageIn(painter, cell, look.Icon, 16);
        left += kIconColumn;
    }
    // Sub-menu marker.
    const double right = rect.right() - kExtenderColumn;
    if (look.HasExtender && look.ExtenderVisible && look.HasExtenderMark && !look.ExtenderMarkFill.isNone()) {
        const QPointF c(right + kExtenderColumn / 2, rect.center().y());
        QPainterPath arrow;
        arrow.moveTo(c + QPointF(-2.5, -4.5));
        arrow.lineTo(c + QPointF(2.5, 0));
        arrow.lineTo(c + QPointF(-2.5, 4.5));
        arrow.closeSubpath();
        painter.fillPath(arrow, look.ExtenderMarkFill.Color);
    }
    // Text.
    if (!look.HasText || entry.Text().isEmpty() || entry.FontFill().isNone())
        return;
    const TuiBounds& padding = look.TextPadding;
    const QRectF textRect(left + padding.Left, rect.top() + padding.Top,
                          std::max(0.0, right - left - padding.Left - padding.Right),
                          std::max(0.0, rect.height() - padding.Top - padding.Bottom));
    painter.setFont(entry.Font().toQFont());
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    // The effect colour is drawn first, 1 px down and to the right, so the real text lies on top
    // of it as a shadow.
    if (look.HasTextEffect && look.TextEffectEnabled) {
        painter.setPen(look.TextEffectColor);
        painter.drawText(textRect.translated(1, 1), flags, entry.Text());
    }
    painter.setPen(entry.FontFill().Color);
    painter.drawText(textRect, flags, entry.Text());
}
} // namespace

// Paints in layers: the alternating background and the background image across the whole list,
// then, clipped to the viewport, the normal, hover and pressed fills, and finally each visible
// entry that meets the viewport. Later layers cover earlier ones.
void PaintMenuBox(QPainter& painter, const TdnMenuBox& box) {
    const TdnMenuBoxLook& look = box.Look();
    const QRectF whole(QPointF(0, 0), box.Size());
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The background part draws nothing; the alternating background and the background image do.
    if (look.AlternatingBackgroundVisible && !look.AlternatingBackground.isNull())
        painter.drawImage(whole, look.AlternatingBackground);
    if (look.BackgroundImageVisible && !look.BackgroundImage.isNull())
        painter.drawImage(whole, look.BackgroundImage);
    const QRectF view = box.ViewportRect();
    painter.save();
    // The clip keeps scrolled entries and their fills out of the list's margins.
    painter.setClipRect(view);
    if (look.NormalShow) {
        for (const QRectF& rect : box.NormalShowRects())
            fillRect(painter, rect, *look.NormalShow);
    }
    if (look.OverShow && box.OverShowRect())
        fillRect(painter, *box.OverShowRect(), *look.OverShow);
    if (look.DownShow && box.DownShowRect())
        fillRect(painter, *box.DownShowRect(), *look.DownShow);
    for (int i = 0; i < box.Count(); ++i) {
        const TdnMenuBoxItem* entry = box.ItemByIndex(i);
        if (!entry->Visible())
            continue;
        const QRectF rect = box.EntryRect(*entry);
        if (rect.intersects(view))
            paintEntry(painter, *entry, rect);
    }
    painter.restore();
}

// The level's root menu becomes the key that groups this pop-up with the other levels of the same
// menu.
TdnMenuPopup::TdnMenuPopup(TdnMenuItemsEx& level, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), FLevel(&level),
      FMenuKey(level.RootMenu()), FMenuBox(std::make_shared<TdnMenuBox>()) {
    // Only painted pixels show. Mouse tracking delivers moves with no button held, which drive
    // hover, and NoFocus keeps the pop-up from taking keyboard focus.
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    TdnMenuItemsEx* shown = &level;
    FMenuBox->SetMenuItems(shown);
    // These callbacks capture this and the level pointer, which is why Detach and the destructor
    // clear them.
    FMenuBox->OnInvalidate = [this] { update(); };
    FMenuBox->OnMenuHover = [shown](TdnMenuBoxItem& entry) { MenuLevelHover(*shown, entry); };
    FMenuBox->OnMenuRelease = [shown](TdnMenuBoxItem* down, QPointF point) {
        MenuLevelRelease(*shown, down, point);
    };
    setPopupSize(FPopupSize);
    livePopups().push_back(this);
}

// Every callback back into this window is cleared first, because the shared list may briefly
// outlive it.
TdnMenuPopup::~TdnMenuPopup() {
    OnClosePopup = nullptr;
    // The list may outlive the window for a moment (a handler holding it): it must not call back.
    FMenuBox->OnInvalidate = nullptr;
    FMenuBox->OnMenuHover = nullptr;
    FMenuBox->OnMenuRelease = nullptr;
    auto& popups = livePopups();
    // Removes this pop-up from the registry, so popupAt can never return it again.
    popups.erase(std::remove(popups.begin(), popups.end(), this), popups.end());
}

void TdnMenuPopup::setPopupSize(const QSize& size) {
    // Negative sizes are clamped to 0, and the window and its list always get the same size.
    FPopupSize = QSize(std::max(0, size.width()), std::max(0, size.height()));
    resize(FPopupSize);
    FMenuBox->setSize(QSizeF(FPopupSize));
}

void TdnMenuPopup::Popup(QPoint topLeft) {
    auto& popups = livePopups();
    // Moving to the back marks this pop-up as the most recent, so where pop-ups overlap, popupAt
    // picks it first.
    popups.erase(std::remove(popups.begin(), popups.end(), this), popups.end());
    popups.push_back(this);
    FWasOpen = true;
    // Only a level with an owner menu restarts the wait for a pointer move; opening a level
    // without one leaves the current record as it is.
    if (FLevel && FLevel->OwnerMenu()) {
        // The menu opens: from now on it waits for the pointer to move before it takes a click.
        gOpenedAt = TOpenedAt{FMenuKey, QCursor::pos(), false};
        // Clears a held-back press left over from an earlier opening.
        gPressHeldBack = false;
    }
    move(topLeft);
    resize(FPopupSize);
    show();
}

void TdnMenuPopup::ClosePopup() {
    if (isVisible())
        hide();
}

// With the close hook cleared and FWasOpen false, the hide below skips the hook and runs no hover
// or capture cleanup.
void TdnMenuPopup::Detach() {
    OnClosePopup = nullptr;
    FLevel = nullptr;
    FMenuBox->OnMenuHover = nullptr;
    FMenuBox->OnMenuRelease = nullptr;
    FMenuBox->SetMenuItems(nullptr);
    FWasOpen = false;
    hide();
}

// While any pop-up is still handling an event, its handler is on the stack, so deletion waits for
// the event loop.
void TdnMenuPopup::Release() {
    if (gDispatchDepth > 0)
        deleteLater();
    else
        delete this;
}

bool TdnMenuPopup::event(QEvent* event) {
    // Counts the nesting around every event, mouse and key handlers included, for Release to
    // check.
    ++gDispatchDepth;
    const bool result = QWidget::event(event);
    --gDispatchDepth;
    return result;
}

TdnMenuPopup* TdnMenuPopup::popupAt(QPoint global) const {
    const auto& popups = livePopups();
    // Searches newest first, taking only pop-ups of the same menu that still have a level and are
    // visible.
    for (auto it = popups.rbegin(); it != popups.rend(); ++it) {
        TdnMenuPopup* popup = *it;
        if (popup->FMenuKey == FMenuKey && popup->FLevel && popup->isVisible() &&
            popup->geometry().contains(global))
            return popup;
    }
    return nullptr;
}

bool TdnMenuPopup::pointerMovedSinceOpen(QPoint global) const {
    // A different menu, or a pointer that has already moved, counts as moved.
    if (gOpenedAt.Menu != FMenuKey || gOpenedAt.Moved)
        return true;
    // Within the double-click distance the pointer is still where the double-click happened.
    const int still = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    // If the distance were 4, a pointer 3 px right and 1 px down gives 4, which is not more than
    // 4, so it has not moved yet. Once set, Moved stays true until the menu opens again.
    if ((global - gOpenedAt.Pointer).manhattanLength() > still)
        gOpenedAt.Moved = true;
    return gOpenedAt.Moved;
}

// A pop-up without a level can only hide itself.
void TdnMenuPopup::closeWholeMenu() {
    if (FLevel)
        CloseAllPopups(*FLevel);
    else
        hide();
}

void TdnMenuPopup::updateCursor() {
    const TdnMenuBoxItem* entry = FMenuBox->MoveOverItem();
    // The hovered entry's cursor is used, or an arrow when no entry is hovered.
    setCursor(entry ? entry->Cursor() : Qt::ArrowCursor);
}

void TdnMenuPopup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintMenuBox(painter, *FMenuBox);
}

void TdnMenuPopup::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // The press is swallowed, and the flag makes the matching release be swallowed too.
    if (!pointerMovedSinceOpen(event->globalPosition().toPoint())) {
        gPressHeldBack = true; // neither a choice nor a press outside that closes the menu
        return;
    }
    TdnMenuPopup* target = popupAt(event->globalPosition().toPoint());
    // A press outside every pop-up of this menu closes the whole menu.
    if (!target) {
        closeWholeMenu();
        return;
    }
    gCapturePopup = target;
    // The local shared_ptr keeps the list alive even if its handler releases the pop-up.
    const std::shared_ptr<TdnMenuBox> box = target->FMenuBox;
    box->MouseDown(event->button(), target->mapFromGlobal(event->globalPosition()));
}

void TdnMenuPopup::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double-click is handled as one more press, so quick clicks are not lost.
    mousePressEvent(event);
}

void TdnMenuPopup::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    const QPointF global = event->globalPosition();
    // Called only to record whether the pointer has moved.
    pointerMovedSinceOpen(global.toPoint());
    // While a button is held, moves go to the list that took the press, even outside its window.
    if (gCapturePopup && event->buttons() != Qt::NoButton) {
        const std::shared_ptr<TdnMenuBox> box = gCapturePopup->FMenuBox;
        box->MouseMove(gCapturePopup->mapFromGlobal(global));
        return;
    }
    QPointer<TdnMenuPopup> target = popupAt(global.toPoint());
    // The list the pointer left gets MouseLeave. The global is cleared before that call, so the
    // old list is no longer recorded as hovered while the call runs.
    if (gHoverPopup && gHoverPopup != target) {
        const std::shared_ptr<TdnMenuBox> box = gHoverPopup->FMenuBox;
        gHoverPopup = nullptr;
        box->MouseLeave();
    }
    gHoverPopup = target;
    if (target) {
        const std::shared_ptr<TdnMenuBox> box = target->FMenuBox;
        box->MouseMove(target->mapFromGlobal(global));
        // The QPointer is checked again because MouseMove may have released the target.
        if (target)
            target->updateCursor();
    }
}

void TdnMenuPopup::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (gPressHeldBack) {
        // The release stays held back until every button is up.
        gPressHeldBack = event->buttons() != Qt::NoButton;
        return;
    }
    if (!pointerMovedSinceOpen(event->globalPosition().toPoint()))
        return; // the release of the press that opened the menu
    // A captured list takes the release wherever the pointer is; otherwise the list under the
    // pointer does. Capture ends either way.
    TdnMenuPopup* target = gCapturePopup ? gCapturePopup.data() : popupAt(event->globalPosition().toPoint());
    gCapturePopup = nullptr;
    if (!target)
        return;
    const std::shared_ptr<TdnMenuBox> box = target->FMenuBox;
    box->MouseUp(event->button(), target->mapFromGlobal(event->globalPosition()));
}

void TdnMenuPopup::wheelEvent(QWheelEvent* event) {
    event->accept();
    TdnMenuPopup* target = popupAt(event->globalPosition().toPoint());
    if (!target)
        target = this;
    // Each 120 units of wheel delta scroll 40 px, and the sign is flipped: angleDelta y 120 gives
    // ScrollBy(-40).
    target->FMenuBox->ScrollBy(-event->angleDelta().y() / 120.0 * 40.0);
}

void TdnMenuPopup::keyPressEvent(QKeyEvent* event) {
    event->accept();
    // Escape closes only this pop-up, not the whole menu.
    if (event->key() == Qt::Key_Escape) {
        ClosePopup();
        return;
    }
    int key = event->key();
    QString typed = event->text();
    // Text that starts with a non-printable character is dropped, so the list gets only the key
    // code.
    if (!typed.isEmpty() && !typed.at(0).isPrint())
        typed.clear();
    const std::shared_ptr<TdnMenuBox> box = FMenuBox;
    box->KeyDown(key, typed);
}

void TdnMenuPopup::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // While a list holds the capture, leaving the window does not end its hover.
    if (gHoverPopup == this && !gCapturePopup) {
        gHoverPopup = nullptr;
        const std::shared_ptr<TdnMenuBox> box = FMenuBox;
        box->MouseLeave();
    }
}

void TdnMenuPopup::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Spontaneous hides from the window system are ignored, and FWasOpen makes the cleanup and
    // hook run once for each Popup.
    if (event->spontaneous() || !FWasOpen)
        return;
    FWasOpen = false;
    if (gCapturePopup == this)
        gCapturePopup = nullptr;
    if (gHoverPopup == this) {
        gHoverPopup = nullptr;
        FMenuBox->MouseLeave();
    }
    if (OnClosePopup) {
        // The hook is copied first, so the callable stays alive even if it replaces or clears
        // OnClosePopup while it runs.
        auto hook = OnClosePopup;
        hook();
    }
}

void TdnMenuPopup::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Repaints after each resize, because the list is drawn to fill the window.
    update();
}

} // namespace kv
