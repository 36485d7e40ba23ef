#pragma once
// The list and entry controls inside each pop-up of a skinned menu, as plain objects (the pop-up
// widget paints them and hands them its mouse and key events):
//  - TdnMenuBox shows one menu level: it lays its entries out top to bottom, scrolls, tracks the
//    hovered, pressed and current entry and places the state parts (over-show on the hovered entry,
//    down-show on the pressed or selected one, a normal-show copy on every other visible entry);
//  - TdnMenuBoxItem is one entry: text, check mark, sub-menu marker and icon.
// Both take their look (TdnMenuBoxLook, TdnMenuBoxItemLook) from the menu's skin style (parts by name)
// and, with custom parameters, from the menu's look parameters. What a menu does on hover and release
// is hooked in by the display.
//
// Coordinates: entry bounds are kept in list coordinates at scroll offset 0; EntryRect gives them
// in list coordinates at the current scroll offset.

#include "skin/PopupMenuParams.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

class TdnMenuBox;
class TdnMenuItemsEx;

// What an entry shows, as resolved from the style parts and the parameters by ApplyStyle.
struct TdnMenuBoxItemLook {
    bool Styled = false;
    bool HasIconBox = false;
    bool IconBoxVisible = false;
    bool HasIcon = false;
    bool IconVisible = false;
    TuiBitmap Icon;
    bool HasExtender = false;
    bool ExtenderVisible = false;
    bool HasExtenderMark = false;
    TuiBrush ExtenderMarkFill;
    bool HasCheck = false;
    bool CheckVisible = false;
    bool HasCheckMark = false;
    bool CheckMarkVisible = false;
    TuiBrush CheckMarkFill;
    bool HasCheckMarkImage = false;
    bool CheckMarkImageVisible = false;
    TuiBitmap CheckMarkImage;
    bool HasText = false;
    TuiBounds TextPadding{3, 1, 3, 1};
    bool HasTextEffect = false;
    bool TextEffectEnabled = false;
    QColor TextEffectColor;
};

class TdnMenuBoxItem {
public:
    explicit TdnMenuBoxItem(TdnMenuBox* list);
    TdnMenuBoxItem(const TdnMenuBoxItem&) = delete;
    TdnMenuBoxItem& operator=(const TdnMenuBoxItem&) = delete;

    bool IsChecked() const { return FIsChecked; }
    void setIsChecked(bool value);
    // The selected mark. Setting it makes the entry current in its list; clearing it on the current
    // entry leaves the list without a current entry.
    bool IsSelected() const { return FIsSelected; }
    void setIsSelected(bool value);
    bool IsExtender() const { return FIsExtender; }
    void setIsExtender(bool value);
    std::uint32_t ItemID() const { return FItemID; }
    void setItemID(std::uint32_t value) { FItemID = value; }
    bool AutoTranslate() const { return FAutoTranslate; }
    void setAutoTranslate(bool value) { FAutoTranslate = value; }
    QString Text() const { return FText; }
    void setText(const QString& value) { FText = value; }
    bool Visible() const { return FVisible; }
    void setVisible(bool value);
    Qt::CursorShape Cursor() const { return FCursor; }
    void setCursor(Qt::CursorShape value) { FCursor = value; }
    // The font and colour of the entry's text.
    const TuiFont& Font() const { return FFont; }
    void setFont(const TuiFont& value) { FFont = value; }
    const TuiBrush& FontFill() const { return FFontFill; }
    void setFontFill(const TuiBrush& value) { FFontFill = value; }

    // Bounds in list coordinates at scroll offset 0 (19 x 19 at (5000, 5000) until laid out).
    QRectF Bounds() const { return FBounds; }
    void setBounds(const QRectF& value) { FBounds = value; }
    double Height() const { return FBounds.height(); }
    // Sets the height and lays the list out again.
    void setHeight(double value);

    // Sets the selected mark without making the entry current (the list's and the menu's own
    // bookkeeping).
    void SetSelectedMark(bool value);

    // Width of `text` drawn in the entry's font on one line.
    double TextWidth(const QString& text) const;
    // The list holding the entry (null when none).
    TdnMenuBox* EnclosingMenuBox() const { return FList; }
    // Position among the list's entries; -1 outside a list.
    int Index() const;

    void ApplyStyle();
    void FreeStyle();
    // Shows the check-mark image or path for a checked entry (or a selected one, when the menu's
    // parameters say so).
    void UpdateCheckMarks();
    const TdnMenuBoxItemLook& Look() const { return FLook; }

private:
    bool showSelectedCheckMark() const;

    TdnMenuBox* FList;
    bool FIsChecked = false;
    bool FIsSelected = false;
    bool FIsExtender = false;
    std::uint32_t FItemID = 0;
    bool FAutoTranslate = true;
    QString FText;
    bool FVisible = true;
    Qt::CursorShape FCursor = Qt::ArrowCursor;
    TuiFont FFont;
    TuiBrush FFontFill;
    QRectF FBounds{5000, 5000, 19, 19};
    TdnMenuBoxItemLook FLook;
};

// What the list shows, as resolved from the style parts and the parameters by ApplyStyle.
struct TdnMenuBoxLook {
    bool Styled = false;
    bool HasContent = false;
    bool HasBackground = false;
    TuiBrush BackgroundFill; // kept for the part; the background draws nothing
    bool HasAlternatingBackground = false;
    bool AlternatingBackgroundVisible = false;
    TuiBitmap AlternatingBackground;
    bool HasSelection = false;
    bool HasBackgroundImage = false;
    bool BackgroundImageVisible = false;
    TuiBitmap BackgroundImage;
    // The state parts: present when the style has them; their fill (none: draws nothing).
    std::optional<TuiBrush> NormalShow;
    std::optional<TuiBrush> OverShow;
    std::optional<TuiBrush> DownShow;
};

class TdnMenuBox {
public:
    TdnMenuBox();
    ~TdnMenuBox();
    TdnMenuBox(const TdnMenuBox&) = delete;
    TdnMenuBox& operator=(const TdnMenuBox&) = delete;

    static QString ItemClass() { return QStringLiteral("TdnMenuBoxItem"); }

    // The level shown (null: none).
    void SetMenuItems(TdnMenuItemsEx* level) { FdnMenuItemsEx = level; }
    TdnMenuItemsEx* MenuItems() const { return FdnMenuItemsEx; }

    // Entries.
    int Count() const { return int(FEntries.size()); }
    TdnMenuBoxItem* ItemByIndex(int Idx) const;
    // The entry at ItemIndex, or null.
    TdnMenuBoxItem* Selected() const { return ItemByIndex(FItemIndex); }
    // The first visible entry that contains the list point `point` inside the visible area.
    TdnMenuBoxItem* ItemByPoint(QPointF point) const;
    int IndexOfItem(const TdnMenuBoxItem* entry) const;
    // A new entry appended to the list.
    TdnMenuBoxItem& AddItem();
    // Frees the entry at `index` (a bad index does nothing).
    void RemoveItem(int index);
    // Frees every entry (last to first) and scrolls back to the top.
    void Clear();

    // The current entry: writing moves the selected mark, scrolls the entry into view, raises
    // OnChange, records the index in the level and places the state parts. An entry with a sub-menu
    // becomes current without the selected mark.
    int ItemIndex() const { return FItemIndex; }
    void setItemIndex(int value);
    // The same write even when the value equals the current one.
    void forceItemIndex(int value);

    double ItemWidth() const { return FItemWidth; }
    void setItemWidth(double value);
    double ItemHeight() const { return FItemHeight; }
    void setItemHeight(double value);
    bool ShowSelectedState() const { return FShowSelectedState; }
    void setShowSelectedState(bool value);
    bool ShowCheckBox() const { return FShowCheckBox; }
    void setShowCheckBox(bool value) { FShowCheckBox = value; }
    int Columns() const { return FColumns; }

    // The current entry's text ("" when none); writing sets it.
    QString Value() const;
    void setValue(const QString& value);

    void SelectRange(int Item1, int Item2);
    void ClearSelection();
    void SelectAll();

    // Update bracket: no layout, no change notification inside.
    void BeginUpdate() { ++FUpdating; }
    void EndUpdate();
    bool IsUpdating() const { return FUpdating > 0; }

    // Geometry.
    QSizeF Size() const { return FSize; }
    void setSize(const QSizeF& size);
    const TuiBounds& Margins() const { return FMargins; }
    void setMargins(const TuiBounds& margins);
    // The visible area: the list's rectangle inset by its margins.
    QRectF ViewportRect() const;
    QPointF ScrollOffset() const { return FScroll; }
    // Scrolls (clamped to the content) and places the state parts.
    void setScrollOffset(QPointF offset);
    void ScrollBy(double dy) { setScrollOffset(FScroll + QPointF(0, dy)); }
    double ContentHeight() const { return FContentHeight; }
    // The entry's rectangle in list coordinates at the current scroll offset.
    QRectF EntryRect(const TdnMenuBoxItem& entry) const;
    void LayoutEntries();

    // The state parts, placed by UpdateSelection.
    void UpdateSelection();
    std::optional<QRectF> OverShowRect() const { return FOverRect; }
    std::optional<QRectF> DownShowRect() const { return FDownRect; }
    // The shown normal-show copies, in entry order.
    const std::vector<QRectF>& NormalShowRects() const { return FNormalRects; }
    // Copies made so far (the surplus ones are hidden).
    int NormalShowCopyCount() const { return FNormalShowCopies; }

    void ApplyStyle();
    void FreeStyle();
    const TdnMenuBoxLook& Look() const { return FLook; }

    // Mouse bookkeeping (list coordinates) and keys.
    TdnMenuBoxItem* MoveOverItem() const { return FMoveOverItem; }
    TdnMenuBoxItem* MouseDownItem() const { return FMouseDownItem; }
    bool MouseSelecting() const { return FMouseSelecting; }
    void MouseDown(Qt::MouseButton button, QPointF point);
    void MouseMove(QPointF point);
    void MouseLeave();
    void MouseUp(Qt::MouseButton button, QPointF point);
    // Type-ahead with `keyChar` (cleared afterwards), then End, Home, Left, Up, Right and Down
    // (consumed: `key` set to 0). True when the key was consumed.
    bool KeyDown(int& key, QString& keyChar);

    // Raised with the new current entry (outside an update bracket).
    std::function<void(TdnMenuBoxItem*)> OnChange;
    // The menu's hover handling: the pointer moved onto another entry.
    std::function<void(TdnMenuBoxItem&)> OnMenuHover;
    // The menu's release handling: Down is the entry the left button was pressed on (or null).
    std::function<void(TdnMenuBoxItem* Down, QPointF point)> OnMenuRelease;
    // Something shown changed (the widget repaints).
    std::function<void()> OnInvalidate;

private:
    friend class TdnMenuBoxItem;
    void writeItemIndex(int value);
    void scrollIntoView(const TdnMenuBoxItem& entry);
    void invalidate();

    TdnMenuItemsEx* FdnMenuItemsEx = nullptr;
    std::vector<std::unique_ptr<TdnMenuBoxItem>> FEntries;
    int FItemIndex = -1;
    double FItemWidth = 0;
    double FItemHeight = 0;
    bool FShowSelectedState = true;
    bool FShowCheckBox = true;
    int FColumns = 1;
    bool FMouseSelecting = false;
    TdnMenuBoxItem* FMoveOverItem = nullptr;
    TdnMenuBoxItem* FMouseDownItem = nullptr;
    int FUpdating = 0;
    QSizeF FSize{100, 100};
    TuiBounds FMargins;
    QPointF FScroll;
    double FContentHeight = 0;
    TdnMenuBoxLook FLook;
    std::optional<QRectF> FOverRect;
    std::optional<QRectF> FDownRect;
    std::vector<QRectF> FNormalRects;
    int FNormalShowCopies = 0;
};

} // namespace kv
