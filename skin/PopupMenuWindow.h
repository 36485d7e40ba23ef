#pragma once
// TdnMenuPopup, the pop-up window of one menu level: a frameless top-level pop-up with a translucent
// background that shows the level's list (it fills the window) and hands the list its mouse, wheel and
// key events.
//
// While a menu is open the pop-ups of the menu act as one: the pointer is tracked across all of them
// (the list under it gets the moves, the list it left gets a leave), a press is delivered to the list
// under the pointer and captures the mouse for that list until the release, a press outside every
// pop-up of the menu closes the whole menu, and Escape closes the topmost pop-up only. Every time the
// window hides, whatever hides it, the close hook runs.
//
// A menu takes no press or release before the pointer has moved since its top level opened: the
// second click of a double-click on the control that opened it (or the release of the press that
// opened it) lands wherever the pop-up happens to lie under the pointer, and must neither choose an
// entry nor close the menu. A move within the double-click distance counts as no move; a press that
// is held back holds back its release too.

#include "skin/PopupMenu.h"

#include <QWidget>

#include <functional>
#include <memory>

class QPainter;

namespace kv {

class TdnMenuBox;

class TdnMenuPopup : public QWidget {
    Q_OBJECT
public:
    // A pop-up of `level`, created under `parent` (the window of the menu's placement target).
    TdnMenuPopup(TdnMenuItemsEx& level, QWidget* parent);
    ~TdnMenuPopup() override;

    TdnMenuBox& MenuBox() const { return *FMenuBox; }
    const std::shared_ptr<TdnMenuBox>& SharedMenuBox() const { return FMenuBox; }
    // The level shown; null once the level is gone.
    TdnMenuItemsEx* Level() const { return FLevel; }

    // The pop-up's size (applied to the window; the list fills it).
    QSize PopupSize() const { return FPopupSize; }
    void setPopupSize(const QSize& size);

    // Runs every time the open pop-up closes.
    std::function<void()> OnClosePopup;

    bool IsOpen() const { return isVisible(); }
    // Opens the pop-up with its window's top-left corner at `topLeft` (screen pixels).
    void Popup(QPoint topLeft);
    // Closes the pop-up (the close hook runs).
    void ClosePopup();

    // The level is going: no hooks any more, hidden.
    void Detach();
    // Deletes the pop-up now, or once the current mouse or key event has been handled.
    void Release();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The open pop-up of the same menu under `global`, the most recently opened first.
    TdnMenuPopup* popupAt(QPoint global) const;
    // Whether the pointer, now at `global`, has moved since the menu opened (remembered once it has).
    bool pointerMovedSinceOpen(QPoint global) const;
    void closeWholeMenu();
    void updateCursor();

    TdnMenuItemsEx* FLevel;
    const void* FMenuKey;
    std::shared_ptr<TdnMenuBox> FMenuBox;
    QSize FPopupSize{100, 0};
    bool FWasOpen = false;
};

// Paints a list (its state parts and entries) into `painter`, in list coordinates.
void PaintMenuBox(QPainter& painter, const TdnMenuBox& box);

} // namespace kv
