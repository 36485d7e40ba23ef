/*
 * Implements the entries and the list of one skinned menu level as plain objects. TdnMenuBox owns
 * its entries through unique pointers, lays the visible ones out in rows of FColumns cells,
 * scrolls vertically, and turns hover, press and the current index into rectangles for the over,
 * down and normal state parts. Entries report changes to check, selection, extender, visibility
 * and height back to their list, and the list asks for repaints only through OnInvalidate. Every
 * change of the current index goes through writeItemIndex. ApplyStyle on either object resets its
 * look, rebuilds it from named style parts, then overrides it from the menu's parameters when the
 * root menu uses custom parameters.
 */
#include "skin/PopupMenuList.h"

#include "skin/PopupMenu.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {
// The parameters the entries and the list read when nothing else is there.
const TMenuParams& defaultParams() {
    // Built once on first use; entries and lists with no root menu all read this
    // default-constructed set.
    static const TMenuParams params;
    return params;
}

// A null level gives a null root, so callers can chain without their own checks.
TdnMenuEx* rootOf(const TdnMenuItemsEx* level) {
    return level ? level->RootMenu() : nullptr;
}

// Falls back to the default style when there is no root or the root has none, so callers can
// always dereference the result.
std::shared_ptr<const TdnMenuStyle> styleOf(const TdnMenuEx* root) {
    return root && root->Style() ? root->Style() : TdnMenuStyle::Default();
}

// A part with the right name but another kind counts as absent.
const TdnStylePart* findOfKind(const TdnMenuStyle& style, const char* name, TdnStylePart::Kind kind) {
    const TdnStylePart* part = style.FindStyleResource(QLatin1String(name));
    return part && part->PartKind == kind ? part : nullptr;
}

// Same lookup as findOfKind, but the test is TdnMenuStyle::IsVisual; findShape below does the same
// with IsShape.
const TdnStylePart* findVisual(const TdnMenuStyle& style, const char* name) {
    const TdnStylePart* part = style.FindStyleResource(QLatin1String(name));
    return TdnMenuStyle::IsVisual(part) ? part : nullptr;
}

const TdnStylePart* findShape(const TdnMenuStyle& style, const char* name) {
    const TdnStylePart* part = style.FindStyleResource(QLatin1String(name));
    return TdnMenuStyle::IsShape(part) ? part : nullptr;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TdnMenuBoxItem

TdnMenuBoxItem::TdnMenuBoxItem(TdnMenuBox* list) : FList(list) {}

// Linear search through the list's entries; -1 when there is no list.
int TdnMenuBoxItem::Index() const {
    return FList ? FList->IndexOfItem(this) : -1;
}

// The check mark is updated before the repaint request, so the repaint sees the new visibility.
void TdnMenuBoxItem::setIsChecked(bool value) {
    if (value == FIsChecked)
        return;
    FIsChecked = value;
    UpdateCheckMarks();
    if (FList)
        FList->invalidate();
}

// Unlike setIsSelected this leaves the list's current index alone and requests no repaint, so the
// list can call it from writeItemIndex without recursing.
void TdnMenuBoxItem::SetSelectedMark(bool value) {
    if (value == FIsSelected)
        return;
    FIsSelected = value;
    UpdateCheckMarks();
}

// Setting the mark on a non-current entry makes it current: entry 2 marked while ItemIndex is 5
// calls setItemIndex(2), which clears entry 5's mark. Clearing it on the current entry sets the
// index to -1. In every other case only the state parts are placed again. The mark is already set
// when writeItemIndex runs, so its own SetSelectedMark(true) returns early.
void TdnMenuBoxItem::setIsSelected(bool value) {
    if (value == FIsSelected)
        return;
    FIsSelected = value;
    UpdateCheckMarks();
    if (!FList)
        return;
    const int index = Index();
    if (value && FList->ItemIndex() != index)
        FList->setItemIndex(index);
    else if (!value && FList->ItemIndex() == index)
        FList->setItemIndex(-1);
    else
        FList->UpdateSelection();
}

// No early return, so every call repaints; the extender only changes visibility when the style has
// an extender part.
void TdnMenuBoxItem::setIsExtender(bool value) {
    FIsExtender = value;
    if (FLook.HasExtender)
        FLook.ExtenderVisible = value;
    if (FList)
        FList->invalidate();
}

void TdnMenuBoxItem::setVisible(bool value) {
    if (value == FVisible)
        return;
    FVisible = value;
    // Inside an update bracket the layout waits for the outermost EndUpdate.
    if (FList && !FList->IsUpdating())
        FList->LayoutEntries();
}

// Only the height of the bounds is written here; LayoutEntries then sizes each row to its tallest
// entry, and a non-zero list ItemHeight overwrites this value.
void TdnMenuBoxItem::setHeight(double value) {
    FBounds.setHeight(value);
    if (FList && !FList->IsUpdating())
        FList->LayoutEntries();
}

double TdnMenuBoxItem::TextWidth(const QString& text) const {
    const QFontMetricsF metrics(FFont.toQFont());
    QRectF area = FBounds;
    // The box sits at the origin and reaches x = 10000; with single-line, left-aligned text only
    // the width of the result is used.
    area.moveTopLeft(QPointF(0, 0));
    area.setRight(10000);
    return metrics.boundingRect(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text).width();
}

bool TdnMenuBoxItem::showSelectedCheckMark() const {
    const TdnMenuEx* root = FList ? rootOf(FList->MenuItems()) : nullptr;
    // Without a list or a root menu the default parameters decide.
    return (root ? root->Parameters() : defaultParams()).MenuShowSelectedCheckMark;
}

void TdnMenuBoxItem::UpdateCheckMarks() {
    // Needs both the path part and the image part; when an image is set it is shown and the path
    // hidden, otherwise the path shows: a checked entry with a null CheckMarkImage shows the path.
    if (!FLook.HasCheckMark || !FLook.HasCheckMarkImage)
        return;
    const bool show = FIsChecked || (FIsSelected && showSelectedCheckMark());
    if (!FLook.CheckMarkImage.isNull()) {
        FLook.CheckMarkImageVisible = show;
        FLook.CheckMarkVisible = false;
    } else {
        FLook.CheckMarkImageVisible = false;
        FLook.CheckMarkVisible = show;
    }
}

void TdnMenuBoxItem::FreeStyle() {
    // Back to the look's defaults, including the 3, 1, 3, 1 text padding.
    FLook = TdnMenuBoxItemLook{};
}

void TdnMenuBoxItem::ApplyStyle() {
    // Steps in order: reset, mark which parts the style has with their first visibility, then
    // either take fonts and fills from custom parameters or from the level's defaults.
    FreeStyle();
    TdnMenuItemsEx* level = FList ? FList->MenuItems() : nullptr;
    const TdnMenuEx* root = rootOf(level);
    const TMenuParams& params = root ? root->Parameters() : defaultParams();
    const std::shared_ptr<const TdnMenuStyle> style = styleOf(root);
    using K = TdnStylePart::Kind;
    TdnMenuBoxItemLook& look = FLook;

    // Icons are shown only when there is a level with an image list.
    const bool hasImages = level && level->Images();
    if (findVisual(*style, "iconbox")) {
        look.HasIconBox = true;
        look.IconBoxVisible = hasImages;
    }
    if (findOfKind(*style, "icon", K::BitmapButton)) {
        look.HasIcon = true;
        look.IconVisible = hasImages;
        const int index = Index();
        // The icon is the image of the level item at the entry's own position; an index or image
        // number out of range leaves Icon empty.
        if (hasImages && index >= 0 && index < level->Count()) {
            const int image = level->GetItem(index)->ImageIndex();
            if (image >= 0 && image < level->Images()->size())
                look.Icon = level->Images()->at(image);
        }
    }
    if (findVisual(*style, "extender")) {
        look.HasExtender = true;
        look.ExtenderVisible = FIsExtender;
    }
    if (findVisual(*style, "check")) {
        look.HasCheck = true;
        // Shown for any entry inside a list, until custom parameters decide otherwise.
        look.CheckVisible = FList != nullptr;
    }
    if (const TdnStylePart* part = findOfKind(*style, "extendermark", K::Path)) {
        look.HasExtenderMark = true;
        look.ExtenderMarkFill = part->Fill;
    }
    if (const TdnStylePart* part = findOfKind(*style, "checkmark", K::Path)) {
        look.HasCheckMark = true;
        look.CheckMarkFill = part->Fill;
        // First visibility ignores the show-selected-check-mark parameter; UpdateCheckMarks
        // applies it only in the custom branch below.
        look.CheckMarkVisible = FIsSelected || FIsChecked;
    }
    if (findOfKind(*style, "checkmarkimage", K::Image))
        look.HasCheckMarkImage = true;
    if (findOfKind(*style, "text", K::Text)) {
        look.HasText = true;
        FFont = params.ItemFont;
        FFontFill = params.ItemFontFill;
    }
    if (const TdnStylePart* part = findOfKind(*style, "texteffect", K::ShadowEffect)) {
        look.HasTextEffect = true;
        look.TextEffectEnabled = part->Enabled;
        look.TextEffectColor = part->Fill.Color;
    }

    // With custom parameters the font and fill come from the parameters even when the style has no
    // text part.
    if (root && root->UseCustomMenuParams()) {
        FFont = params.ItemFont;
        FFontFill = params.ItemFontFill;
        look.TextPadding = params.MenuTextPadding;
        if (look.HasExtenderMark)
            look.ExtenderMarkFill = params.ItemExtenderFill;
        if (look.HasCheckMark)
            look.CheckMarkFill = params.ItemCheckFill;
        // A check-mark image is used only when it is showable; otherwise the path keeps being
        // shown.
        if (look.HasCheckMarkImage && IsShowableBitmap(params.ItemCheckImage))
            look.CheckMarkImage = params.ItemCheckImage;
        if (look.HasCheck)
            look.CheckVisible = params.ItemShowCheck;
        // Run after the image may have been set, so image and path visibility match it.
        UpdateCheckMarks();
    } else {
        // Without custom parameters the level's default font replaces the one from the text part,
        // and the text effect is switched off even when the style enables it.
        if (level) {
            FFont = level->ItemDefaultFont();
            FFontFill = level->ItemDefaultFontFill();
        }
        look.TextEffectEnabled = false;
    }
    look.Styled = true;
}

// ---------------------------------------------------------------------------------------------
// TdnMenuBox

TdnMenuBox::TdnMenuBox() = default;

TdnMenuBox::~TdnMenuBox() {
    // No notifications while the entries go.
    OnChange = nullptr;
    OnMenuHover = nullptr;
    OnMenuRelease = nullptr;
    OnInvalidate = nullptr;
}

void TdnMenuBox::invalidate() {
    if (OnInvalidate) {
        // Running a copy keeps the callable alive if the handler reassigns OnInvalidate while it
        // runs; the same pattern is used for every handler below.
        auto notify = OnInvalidate;
        notify();
    }
}

TdnMenuBoxItem* TdnMenuBox::ItemByIndex(int Idx) const {
    // -1 and any index past the end give null.
    return Idx >= 0 && Idx < Count() ? FEntries[std::size_t(Idx)].get() : nullptr;
}

int TdnMenuBox::IndexOfItem(const TdnMenuBoxItem* entry) const {
    for (std::size_t i = 0; i < FEntries.size(); ++i) {
        if (FEntries[i].get() == entry)
            return int(i);
    }
    return -1;
}

TdnMenuBoxItem* TdnMenuBox::ItemByPoint(QPointF point) const {
    // Points in the margins hit nothing, even where a scrolled entry's rectangle reaches them; the
    // first visible match in entry order wins.
    if (!ViewportRect().contains(point))
        return nullptr;
    for (const auto& entry : FEntries) {
        if (entry->Visible() && EntryRect(*entry).contains(point))
            return entry.get();
    }
    return nullptr;
}

TdnMenuBoxItem& TdnMenuBox::AddItem() {
    // Each entry points back to this list; the returned reference stays valid as the vector grows,
    // since entries live behind unique pointers.
    FEntries.push_back(std::make_unique<TdnMenuBoxItem>(this));
    TdnMenuBoxItem& entry = *FEntries.back();
    if (!IsUpdating())
        LayoutEntries();
    return entry;
}

void TdnMenuBox::RemoveItem(int index) {
    TdnMenuBoxItem* entry = ItemByIndex(index);
    if (!entry)
        return;
    // The hover and press pointers are dropped so they never name a freed entry. Removing entry 1
    // while entry 3 is current moves the index to 2, the same entry. Removing the current entry
    // itself keeps the index, so the next entry becomes current, and the next LayoutEntries gives
    // it the selected mark.
    entry->SetSelectedMark(false);
    if (FMoveOverItem == entry)
        FMoveOverItem = nullptr;
    if (FMouseDownItem == entry)
        FMouseDownItem = nullptr;
    if (index < FItemIndex) {
        --FItemIndex;
        UpdateSelection();
    }
    FEntries.erase(FEntries.begin() + index);
    if (!IsUpdating())
        LayoutEntries();
}

void TdnMenuBox::Clear() {
    // Removing from last to first keeps the remaining indices valid; with 5 entries and entry 2
    // current, the index goes 2, 2, 2, 1, 0, ending at 0 with no entries. One layout runs at
    // EndUpdate.
    BeginUpdate();
    for (int i = Count() - 1; i >= 0; --i)
        RemoveItem(i);
    FScroll = QPointF();
    EndUpdate();
}

void TdnMenuBox::EndUpdate() {
    // An EndUpdate with no open bracket does nothing; only the outermost one lays out.
    if (FUpdating > 0 && --FUpdating == 0)
        LayoutEntries();
}

void TdnMenuBox::setItemIndex(int value) {
    if (value == FItemIndex)
        return;
    writeItemIndex(value);
}

void TdnMenuBox::forceItemIndex(int value) {
    writeItemIndex(value);
}

void TdnMenuBox::writeItemIndex(int value) {
    // The old mark is cleared before FItemIndex changes, because the lookup needs the old index. A
    // value out of range is stored as it is, and no entry gets the mark.
    if (TdnMenuBoxItem* old = ItemByIndex(FItemIndex))
        old->SetSelectedMark(false);
    FItemIndex = value;
    TdnMenuBoxItem* entry = ItemByIndex(value);
    if (entry) {
        scrollIntoView(*entry);
        entry->SetSelectedMark(true);
    }
    // No OnChange inside an update bracket.
    if (!IsUpdating() && OnChange) {
        auto notify = OnChange;
        notify(entry);
    }
    // The entry may be gone when the handler changed the list.
    entry = ItemByIndex(value);
    if (entry && entry->IsExtender())
        entry->SetSelectedMark(false);
    // The level's index mirrors the list's.
    if (FdnMenuItemsEx)
        FdnMenuItemsEx->setItemIndex(value);
    UpdateSelection();
}

void TdnMenuBox::scrollIntoView(const TdnMenuBoxItem& entry) {
    const QRectF view = ViewportRect();
    const QRectF rect = EntryRect(entry);
    QPointF scroll = FScroll;
    // Scrolls by the least amount. For an entry taller than the view the min keeps its top at the
    // view's top: view 0..100, entry 80..220 needs 120 for its bottom but 80 for its top, so the
    // scroll grows by 80. FScroll is written directly, without the clamp setScrollOffset applies;
    // the caller places the state parts.
    if (rect.top() < view.top())
        scroll.ry() -= view.top() - rect.top();
    else if (rect.bottom() > view.bottom())
        scroll.ry() += std::min(rect.bottom() - view.bottom(), rect.top() - view.top());
    if (rect.left() < view.left())
        scroll.rx() -= view.left() - rect.left();
    else if (rect.right() > view.right())
        scroll.rx() += std::min(rect.right() - view.right(), rect.left() - view.left());
    FScroll = scroll;
}

void TdnMenuBox::setItemWidth(double value) {
    if (value == FItemWidth)
        return;
    FItemWidth = value;
    // Lays out at once, even inside an update bracket.
    LayoutEntries();
}

void TdnMenuBox::setItemHeight(double value) {
    if (value == FItemHeight)
        return;
    FItemHeight = value;
    LayoutEntries();
}

void TdnMenuBox::setShowSelectedState(bool value) {
    FShowSelectedState = value;
    UpdateSelection();
}

QString TdnMenuBox::Value() const {
    const TdnMenuBoxItem* entry = Selected();
    return entry ? entry->Text() : QString();
}

void TdnMenuBox::setValue(const QString& value) {
    // Without a current entry the value is ignored.
    if (TdnMenuBoxItem* entry = Selected()) {
        entry->setText(value);
        invalidate();
    }
}

void TdnMenuBox::SelectRange(int Item1, int Item2) {
    // The bounds may come in either order: SelectRange(4, 2) marks 2, 3 and 4 and unmarks the
    // rest. Only marks change, not ItemIndex.
    const int low = std::min(Item1, Item2);
    const int high = std::max(Item1, Item2);
    for (int i = 0; i < Count(); ++i)
        FEntries[std::size_t(i)]->SetSelectedMark(i >= low && i <= high);
    UpdateSelection();
}

void TdnMenuBox::ClearSelection() {
    for (auto& entry : FEntries)
        entry->SetSelectedMark(false);
    UpdateSelection();
}

void TdnMenuBox::SelectAll() {
    for (auto& entry : FEntries)
        entry->SetSelectedMark(true);
    UpdateSelection();
}

void TdnMenuBox::setSize(const QSizeF& size) {
    if (size == FSize)
        return;
    FSize = size;
    if (!IsUpdating())
        LayoutEntries();
}

void TdnMenuBox::setMargins(const TuiBounds& margins) {
    if (margins == FMargins)
        return;
    FMargins = margins;
    if (!IsUpdating())
        LayoutEntries();
}

QRectF TdnMenuBox::ViewportRect() const {
    const QRectF rect = QRectF(QPointF(0, 0), FSize).marginsRemoved(FMargins.toMargins());
    // Margins larger than the size give an invalid rectangle, replaced by a zero-size one at its
    // top-left so later width and height sums never go negative.
    return rect.isValid() ? rect : QRectF(rect.topLeft(), QSizeF(0, 0));
}

void TdnMenuBox::setScrollOffset(QPointF offset) {
    const QRectF view = ViewportRect();
    // Scrolling is vertical only; with content 300 high and a view 100 high, y stays in 0..200.
    const double maxY = std::max(0.0, FContentHeight - view.height());
    offset.setY(std::clamp(offset.y(), 0.0, maxY));
    offset.setX(0);
    if (offset != FScroll) {
        FScroll = offset;
        UpdateSelection();
    }
}

QRectF TdnMenuBox::EntryRect(const TdnMenuBoxItem& entry) const {
    // Bounds are kept at scroll 0, so the offset is subtracted.
    return entry.Bounds().translated(-FScroll);
}

void TdnMenuBox::LayoutEntries() {
    // The current entry carries the selected mark (an entry with a sub-menu never does).
    if (TdnMenuBoxItem* current = Selected(); current && !current->IsExtender())
        current->SetSelectedMark(true);
    const QRectF area = ViewportRect();
    FColumns = 1;
    if (FItemWidth != 0) {
        // A view 250 wide with ItemWidth 100 gives 2 columns; an item wider than the view still
        // gets 1.
        FColumns = std::max(1, int(std::floor(area.width() / FItemWidth)));
        for (auto& entry : FEntries) {
            QRectF bounds = entry->Bounds();
            bounds.setWidth(FItemWidth);
            if (FItemHeight != 0)
                bounds.setHeight(FItemHeight);
            entry->setBounds(bounds);
        }
    } else if (FItemHeight != 0) {
        for (auto& entry : FEntries) {
            QRectF bounds = entry->Bounds();
            bounds.setHeight(FItemHeight);
            entry->setBounds(bounds);
        }
    }
    // With ItemWidth 0 there is one column as wide as the view.
    const double columnWidth = FItemWidth != 0 ? FItemWidth : area.width() / FColumns;
    double y = 0;
    std::vector<TdnMenuBoxItem*> row;
    // Each row is as tall as its tallest entry and starts where the previous one ended.
    auto placeRow = [&] {
        double height = 0;
        for (TdnMenuBoxItem* entry : row)
            height = std::max(height, entry->Height());
        for (std::size_t c = 0; c < row.size(); ++c)
            row[c]->setBounds(
                QRectF(area.left() + double(c) * columnWidth, area.top() + y, columnWidth, height));
        y += height;
        row.clear();
    };
    for (auto& entry : FEntries) {
        // Hidden entries take no cell and keep their old bounds.
        if (!entry->Visible())
            continue;
        row.push_back(entry.get());
        if (int(row.size()) == FColumns)
            placeRow();
    }
    if (!row.empty())
        placeRow();
    FContentHeight = y;
    const double maxY = std::max(0.0, FContentHeight - area.height());
    // Content may have shrunk, so the scroll is clamped to the new height.
    FScroll.setY(std::clamp(FScroll.y(), 0.0, maxY));
    UpdateSelection();
}

void TdnMenuBox::UpdateSelection() {
    FOverRect.reset();
    FDownRect.reset();
    FNormalRects.clear();
    // Without a normal-show part no state part is placed at all, over and down included.
    if (!FLook.NormalShow) {
        invalidate();
        return;
    }
    const QRectF view = ViewportRect();
    std::optional<QRectF> over;
    std::optional<QRectF> down;
    for (const auto& entry : FEntries) {
        if (!entry->Visible())
            continue;
        const QRectF rect = EntryRect(*entry);
        if (!rect.intersects(view))
            continue;
        // A hovered entry that is also pressed shows down, not over. Only entries overlapping the
        // view count; with several selected entries the last one in order gets the down part.
        if (entry.get() == FMoveOverItem && entry.get() != FMouseDownItem)
            over = rect;
        else if (entry.get() == FMouseDownItem || (entry->IsSelected() && FShowSelectedState))
            down = rect;
        else
            FNormalRects.push_back(rect);
    }
    // A high-water mark: copies are never dropped, only the surplus is hidden.
    FNormalShowCopies = std::max(FNormalShowCopies, int(FNormalRects.size()));
    if (FLook.OverShow)
        FOverRect = over;
    if (FLook.DownShow)
        FDownRect = down;
    invalidate();
}

void TdnMenuBox::FreeStyle() {
    FLook = TdnMenuBoxLook{};
    FNormalShowCopies = 0;
    FNormalRects.clear();
    FOverRect.reset();
    FDownRect.reset();
}

void TdnMenuBox::ApplyStyle() {
    FreeStyle();
    // The root is non-null only when the level is, so with custom parameters both can be
    // dereferenced below.
    TdnMenuItemsEx* level = FdnMenuItemsEx;
    const TdnMenuEx* root = rootOf(level);
    const std::shared_ptr<const TdnMenuStyle> style = styleOf(root);
    const bool custom = root && root->UseCustomMenuParams();
    using K = TdnStylePart::Kind;
    TdnMenuBoxLook& look = FLook;

    look.HasContent = findOfKind(*style, "content", K::Layout) != nullptr;
    if (const TdnStylePart* part = findVisual(*style, "background")) {
        look.HasBackground = true;
        look.BackgroundFill = part->Fill;
    }
    look.HasAlternatingBackground = findVisual(*style, "AlternatingBackground") != nullptr;
    look.HasSelection = findVisual(*style, "selection") != nullptr;
    // With custom parameters the state parts are shape parts; otherwise the blur parts of the
    // style are used.
    if (custom) {
        if (const TdnStylePart* part = findShape(*style, "overshow"))
            look.OverShow = part->Fill;
        if (const TdnStylePart* part = findShape(*style, "downshow"))
            look.DownShow = part->Fill;
        if (const TdnStylePart* part = findShape(*style, "normalshow"))
            look.NormalShow = part->Fill;
        look.HasBackgroundImage = findOfKind(*style, "backgroundimage", K::Image) != nullptr;
    } else {
        if (const TdnStylePart* part = findVisual(*style, "blurovershow"))
            look.OverShow = part->Fill;
        if (const TdnStylePart* part = findVisual(*style, "blurdownshow"))
            look.DownShow = part->Fill;
        if (const TdnStylePart* part = findVisual(*style, "blurnormalshow"))
            look.NormalShow = part->Fill;
    }

    if (custom) {
        const bool fromRoot = level->UseParentParameter();
        // The level either reads the root menu's parameters or its own.
        const TMenuParams& params = fromRoot ? root->Parameters() : level->Parameters();
        // With the menu's parameters a fill of style none keeps the part's own fill; with a level's
        // own parameters every fill is taken.
        auto copyFill = [fromRoot](std::optional<TuiBrush>& target, const TuiBrush& fill) {
            if (!target || (fromRoot && fill.isNone()))
                return;
            target = fill;
        };
        copyFill(look.NormalShow, params.ItemNormalFill);
        copyFill(look.OverShow, params.ItemOverFill);
        copyFill(look.DownShow, params.ItemDownFill);
        if (look.HasBackground && !(fromRoot && params.BGFill.isNone()))
            look.BackgroundFill = params.BGFill;
        if (look.HasBackgroundImage && IsShowableBitmap(params.BGImage)) {
            look.BackgroundImage = params.BGImage;
            look.BackgroundImageVisible = true;
        }
        if (look.HasAlternatingBackground && !params.BGResource.isEmpty()) {
            // The resource is a skin image; a missing one leaves the part empty.
            LoadMenuImage(look.AlternatingBackground, params.BGResource);
            look.AlternatingBackgroundVisible = true;
        }
        // Lays the entries out again when the margins change outside an update bracket.
        setMargins(params.BGMargins);
    }
    look.Styled = true;
    // Places the state parts with the new look.
    UpdateSelection();
}

void TdnMenuBox::MouseDown(Qt::MouseButton button, QPointF point) {
    if (button != Qt::LeftButton)
        return;
    if (TdnMenuBoxItem* entry = ItemByPoint(point)) {
        // Recorded before the index changes, so the clicked entry shows the down part at once.
        // FMouseSelecting is set even when the click hits no entry.
        FMouseDownItem = entry;
        UpdateSelection();
        const int index = IndexOfItem(entry);
        if (index != FItemIndex)
            setItemIndex(index);
    }
    FMouseSelecting = true;
}

void TdnMenuBox::MouseMove(QPointF point) {
    TdnMenuBoxItem* entry = ItemByPoint(point);
    // Moving over empty space keeps the old hover; only MouseLeave clears it. The hover handler
    // runs only when the hovered entry changes.
    if (!entry || entry == FMoveOverItem)
        return;
    FMoveOverItem = entry;
    UpdateSelection();
    if (OnMenuHover) {
        auto hover = OnMenuHover;
        hover(*entry);
    }
}

void TdnMenuBox::MouseLeave() {
    FMoveOverItem = nullptr;
    UpdateSelection();
}

void TdnMenuBox::MouseUp(Qt::MouseButton, QPointF point) {
    // Any button ends the press; the release handler runs even without a pressed entry, with a
    // null Down.
    FMouseSelecting = false;
    TdnMenuBoxItem* down = FMouseDownItem;
    if (down) {
        FMouseDownItem = nullptr;
        FMoveOverItem = nullptr;
        UpdateSelection();
    }
    if (OnMenuRelease) {
        auto release = OnMenuRelease;
        release(down, point);
    }
}

bool TdnMenuBox::KeyDown(int& key, QString& keyChar) {
    if (Count() == 0)
        return false;
    if (!keyChar.isEmpty()) {
        // Only the first letter of the first entry whose text begins with it counts, case ignored;
        // after a type-ahead the key itself still goes through the switch below.
        const QString typed = keyChar.left(1).toLower();
        for (int i = 0; i < Count(); ++i) {
            const QString text = FEntries[std::size_t(i)]->Text();
            if (!text.isEmpty() && text.left(1).toLower() == typed) {
                setItemIndex(i);
                break;
            }
        }
        keyChar.clear();
    }
    // Indices count hidden entries too.
    const int n = Count();
    const int i = FItemIndex;
    std::optional<int> next;
    switch (key) {
    case Qt::Key_End:
        // With one column End goes to the last entry.
        next = n - FColumns;
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_Left:
        if (i >= 1)
            next = i - 1;
        break;
    case Qt::Key_Up:
        // Up and Down move by a whole row: with 3 columns, Up from 1 goes to max(0, -2) = 0. With
        // no current entry (-1), Right goes to 0.
        if (i >= 1)
            next = std::max(0, i - FColumns);
        break;
    case Qt::Key_Right:
        if (i < n - 1)
            next = i + 1;
        break;
    case Qt::Key_Down:
        if (i < n - 1)
            next = std::min(n - 1, i + FColumns);
        break;
    default:
        // Other keys return false, even after type-ahead moved the current entry.
        return false;
    }
    if (next)
        setItemIndex(*next);
    // A navigation key is consumed even when it moved nothing.
    key = 0;
    return true;
}

} // namespace kv
