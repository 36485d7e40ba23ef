/*
 * Implements the menu item tree: a level owns its items through unique pointers, each item owns
 * its sub-level, and every level and item keeps a pointer to the root menu. A new item is numbered
 * from the names already in its level, which gives its name and its ItemID; copies go through
 * Assign and copyFrom. One file-wide selected identifier is shared by all menus. ExecuteItem hands
 * a chosen item to its events, along with the root menu's function buffer when there is one.
 */
#include "skin/PopupMenu.h"

#include "core/settings/CollectionItems.h"
#include "core/settings/FunctionCollection.h"
#include "skin/PopupMenuDisplay.h"
#include "skin/PopupMenuWindow.h"

#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

namespace kv {

namespace {
// The selected identifier shared by every menu; the TdnMenuEx constructor resets it, and the
// ShowMainMenu overloads that take an identifier set it.
qint64 gSharedSelectedMenuID = 0;

// The number n of a name "Item" + n (letters compared without regard to case, n in plain decimal
// from 1 to 2147483647); 0 for any other name.
qint64 itemNumberOf(const QString& name) {
    static const QString prefix = QStringLiteral("Item");
    // A name needs one to ten characters after "Item"; ten decimal digits stay below 10^10, so the
    // qint64 sum cannot overflow before the INT_MAX check.
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 10)
        return 0;
    if (QStringView(name).left(prefix.size()).compare(prefix, Qt::CaseInsensitive) != 0)
        return 0;
    const QStringView digits = QStringView(name).mid(prefix.size());
    // A leading zero disqualifies the name, so "Item01" and "Item0" give 0, and only "Item1"
    // counts as number 1.
    if (digits.front() == QLatin1Char('0'))
        return 0;
    qint64 value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        value = value * 10 + (c.unicode() - '0');
    }
    // For example, "item12" gives 12, while "Item2147483648" exceeds INT_MAX and gives 0.
    return value <= qint64(INT_MAX) ? value : 0;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TdnMenuItemsEx

TdnMenuItemsEx::TdnMenuItemsEx(TdnMenuEx* owner) : FOwnerMenu(owner), FRootMenu(owner) {}

TdnMenuItemsEx::TdnMenuItemsEx(TdnMenuItemEx* owner)
    : FOwnerItem(owner), FRootMenu(owner ? owner->GetRootMenu() : nullptr) {}

// The alive token is dropped first, so holders of AliveToken see it expire before anything else
// goes; the display, built over this level, is then destroyed before the items.
TdnMenuItemsEx::~TdnMenuItemsEx() {
    FAlive.reset();
    FDisplay.reset();
    FItems.clear();
}

TdnMenuItemEx* TdnMenuItemsEx::GetItem(int Index) const {
    // Unlike Delete and SetItemCheckedState, a bad index here goes to ThrowListIndexError instead
    // of being ignored.
    if (Index < 0 || Index >= Count())
        ThrowListIndexError(Index);
    return FItems[std::size_t(Index)].get();
}

int TdnMenuItemsEx::IndexOf(const TdnMenuItemEx* item) const {
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i].get() == item)
            return int(i);
    }
    return -1;
}

void TdnMenuItemsEx::numberNewItem(TdnMenuItemEx& item) {
    // The new item is already in FItems but its name is still empty, so it adds no number;
    // siblings named Item1, item3 and Other give {1, 3}, and the new item gets 2.
    std::set<qint64> used;
    for (const auto& other : FItems) {
        if (const qint64 n = itemNumberOf(other->FName))
            used.insert(n);
    }
    qint64 n = 1;
    // The search stops at INT_MAX even when that number is taken.
    while (n < qint64(INT_MAX) && used.count(n))
        ++n;
    item.FName = QStringLiteral("Item") + QString::number(n);
    // The arithmetic is unsigned 32-bit and wraps modulo 2^32; a parent ItemID of 2 with n 1 gives
    // 201, and a sub-item of 201 numbered 3 gets 20103.
    if (FOwnerItem)
        item.FItemID = FOwnerItem->ItemID() * 100u + std::uint32_t(n);
    else
        item.FItemID = std::uint32_t(n);
}

TdnMenuItemEx& TdnMenuItemsEx::Add() {
    // The item is added before it is numbered; its constructor takes the root menu from this level
    // and creates its own empty sub-level.
    FItems.push_back(std::unique_ptr<TdnMenuItemEx>(new TdnMenuItemEx(this)));
    TdnMenuItemEx& item = *FItems.back();
    numberNewItem(item);
    return item;
}

TdnMenuItemEx& TdnMenuItemsEx::Add(const QString& caption) {
    TdnMenuItemEx& item = Add();
    item.setCaption(caption);
    return item;
}

void TdnMenuItemsEx::AddItems(const QStringList& captions) {
    for (const QString& caption : captions)
        Add(caption);
}

void TdnMenuItemsEx::Delete(int Index) {
    if (Index < 0 || Index >= Count())
        return;
    // Erasing the unique_ptr destroys the item together with its whole sub-tree.
    FItems.erase(FItems.begin() + Index);
}

void TdnMenuItemsEx::Clear() {
    FItems.clear();
}

void TdnMenuItemsEx::Assign(const TdnMenuItemsEx& source) {
    if (&source == this)
        return;
    Clear();
    // Add gives each copy a fresh name and ItemID; copyFrom then replaces the name with the
    // source's but keeps the new ItemID, and copies sub-items recursively through Assign.
    for (const auto& item : source.FItems)
        Add().copyFrom(*item);
}

void TdnMenuItemsEx::ItemSetMaxSize(double AWidth) {
    // Written as a negation so that a NaN width, like any width not above the current maximum,
    // changes nothing.
    if (!(AWidth > FItemMaxWidth))
        return;
    FItemMaxWidth = AWidth;
    if (FDisplay && FDisplay->Popup()) {
        TdnMenuPopup* popup = FDisplay->Popup();
        // The width is rounded up and clamped before the int conversion, so 120.3 becomes 121; the
        // pop-up keeps its height.
        popup->setPopupSize(
            QSize(int(std::ceil(std::min(AWidth, double(INT_MAX)))), popup->PopupSize().height()));
    }
}

void TdnMenuItemsEx::SetItemCheckedState(int AItemIndex, bool AState) {
    if (AItemIndex >= 0 && AItemIndex < Count())
        FItems[std::size_t(AItemIndex)]->setChecked(AState);
}

bool TdnMenuItemsEx::GetIsMenuOpened() const {
    // False before the first showing, when no display exists yet.
    return FDisplay && FDisplay->IsOpen();
}

TdnMenuLevelDisplay& TdnMenuItemsEx::EnsureDisplay() {
    // Made on first use and kept for the life of the level.
    if (!FDisplay)
        FDisplay = std::make_unique<TdnMenuLevelDisplay>(*this);
    return *FDisplay;
}

// ---------------------------------------------------------------------------------------------
// TdnMenuItemEx

TdnMenuItemEx::TdnMenuItemEx(TdnMenuItemsEx* collection)
    : FCollection(collection), FRootMenu(collection->RootMenu()),
      FSubItems(std::make_unique<TdnMenuItemsEx>(this)) {}

TdnMenuItemEx::~TdnMenuItemEx() = default;

QString TdnMenuItemEx::DisplayName() const {
    return FName.isEmpty() ? QStringLiteral("TdnMenuItemEx") : FName;
}

void TdnMenuItemEx::copyFrom(const TdnMenuItemEx& source) {
    FName = source.FName;
    FCaption = source.FCaption;
    FItemHeight = source.FItemHeight;
    FChecked = source.FChecked;
    FImageIndex = source.FImageIndex;
    FOnClick = source.FOnClick;
    FIsSelected = source.FIsSelected;
    FHint = source.FHint;
    FData = source.FData;
    FDescription = source.FDescription;
    FShortDescription = source.FShortDescription;
    FShortCut = source.FShortCut;
    FEnabled = source.FEnabled;
    FVisible = source.FVisible;
    FDefault = source.FDefault;
    FRadioItem = source.FRadioItem;
    FBitmap = source.FBitmap;
    FBitmapOver = source.FBitmapOver;
    FBitmapDown = source.FBitmapDown;
    FSubItemImages = source.FSubItemImages;
    // The ItemID, owning level and root menu are not copied, so the copy keeps those of its own
    // place in the tree.
    FSubItems->Assign(*source.FSubItems);
}

// ---------------------------------------------------------------------------------------------
// TdnMenuEx

TdnMenuEx::TdnMenuEx(QObject* owner)
    : QObject(owner), FItems(std::make_unique<TdnMenuItemsEx>(this)), FStyle(TdnMenuStyle::Default()) {
    gSharedSelectedMenuID = 0;
}

TdnMenuEx::~TdnMenuEx() {
    // The item tree, with each level's display, is destroyed explicitly here, before the style and
    // the other members declared after it.
    FItems.reset();
}

qint64 TdnMenuEx::SharedSelectedMenuID() {
    return gSharedSelectedMenuID;
}

void TdnMenuEx::setSharedSelectedMenuID(qint64 value) {
    gSharedSelectedMenuID = value;
}

void TdnMenuEx::setStyle(std::shared_ptr<const TdnMenuStyle> style) {
    // A null style falls back to the built-in default instead of being stored.
    FStyle = style ? std::move(style) : TdnMenuStyle::Default();
}

QWidget* TdnMenuEx::PopupParent() const {
    // FPopupParent is a QPointer, so this gives null once that window has been destroyed.
    return qobject_cast<QWidget*>(FPopupParent.data());
}

bool TdnMenuEx::IsMenuOpen() const {
    return FItems->GetIsMenuOpened();
}

void TdnMenuEx::ShowMainMenu(QWidget* PlacementTarget, TuiPlacement Placement) {
    if (!PlacementTarget)
        return;
    // Pop-ups are created under the target's top-level window.
    FPopupParent = PlacementTarget->window();
    ShowLevel(*FItems, PlacementTarget, Placement);
}

void TdnMenuEx::ShowMainMenu(qint64 SelectedMenuID, QWidget* PlacementTarget, TuiPlacement Placement) {
    gSharedSelectedMenuID = SelectedMenuID;
    ShowMainMenu(PlacementTarget, Placement);
}

void TdnMenuEx::ShowMainMenu(qint64 SelectedMenuID, QWidget* PlacementTarget, TuiPlacement Placement,
                             const TuiBounds& PlacementRectangle) {
    // The identifier is set before the null check, so a call without a target still changes it, as
    // the two-argument overload does.
    gSharedSelectedMenuID = SelectedMenuID;
    if (!PlacementTarget)
        return;
    FPopupParent = PlacementTarget->window();
    ShowLevelInRect(*FItems, PlacementTarget, Placement, PlacementRectangle);
}

void TdnMenuEx::CloseMenu() {
    CloseLevelPopups(*FItems);
}

namespace {
TdnMenuItemEx* findByID(const TdnMenuItemsEx& level, std::uint32_t id) {
    for (int i = 0; i < level.Count(); ++i) {
        // Depth first: each item is checked before its sub-items and the first match wins, so
        // among duplicate IDs the earlier one in tree order is found.
        TdnMenuItemEx* item = level.GetItem(i);
        if (item->ItemID() == id)
            return item;
        if (TdnMenuItemEx* found = findByID(item->SubItems(), id))
            return found;
    }
    return nullptr;
}
} // namespace

TdnMenuItemEx* TdnMenuEx::FindItemByID(std::uint32_t id) const {
    return findByID(*FItems, id);
}

// ---------------------------------------------------------------------------------------------
// Activation

void ExecuteItem(TdnMenuItemEx& item) {
    TdnMenuEx* root = item.GetRootMenu();
    void* buffer = nullptr;
    int size = 0;
    // Without a function manager, or with a negative index, the handlers receive a null buffer and
    // size 0.
    if (root && root->FunctionManager() && root->FunctionItemIndex() >= 0) {
        const TdnFunctions& functions = root->FunctionManager()->Items();
        // A function index past the list: the choice is dropped (the menu has already closed).
        if (root->FunctionItemIndex() >= functions.Count())
            return;
        const TdnFunctionItem& function = functions.GetItem(root->FunctionItemIndex());
        buffer = function.BufferPointer();
        // The unsigned buffer size is clamped to INT_MAX before the conversion to int.
        size = int(std::min<std::uint32_t>(function.GetBufferSize(), INT_MAX));
    }
    if (item.OnClick()) {
        // The handler is copied before the call, so it stays alive even if the call replaces the
        // item's OnClick or deletes the item.
        const TdnMenuItemExEvent handler = item.OnClick();
        handler(&item, buffer, size);
        return;
    }
    if (root && root->OnItemsClick()) {
        const TdnMenuItemsExEvent handler = root->OnItemsClick();
        // Name and ID are copied before the call, so the arguments stay valid if the handler
        // deletes the item.
        const QString name = item.Name();
        const std::uint32_t id = item.ItemID();
        handler(&item, name, id, buffer, size);
    }
}

} // namespace kv
