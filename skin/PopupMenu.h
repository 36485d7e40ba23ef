#pragma once
// TdnMenuEx: the skinned pop-up menu. A form declares a tree of items (levels of TdnMenuItemsEx
// holding TdnMenuItemEx), shows it with ShowMainMenu at a widget and receives the chosen item through
// OnItemsClick (or the item's own OnClick) after every pop-up of the menu has closed.
//
// Item identifiers: an item gets its ItemID once, when it is added to a level. Its name is then
// "Item" + n, n being the smallest number from 1 up that no item of the level is named after (names
// compared without regard to case); a top-level item gets ItemID n, a sub-item of an item P gets
// P.ItemID x 100 + n (unsigned 32-bit). Renaming, deleting or moving items renumbers nothing; a level
// cleared and refilled numbers its items 1, 2, 3 ... again.
//
// The selected identifier: one value for the whole program (SharedSelectedMenuID), 0 at start and
// whenever a menu is created, set by the ShowMainMenu overloads that take one. At every showing of a
// level the entry whose ItemID equals it becomes the current (marked) entry; when none does, the
// level's remembered ItemIndex does (unless the menu is set not to remember it: then none is).
//
//     auto* menu = new kv::TdnMenuEx(form);                                 // owned by the form
//     menu->Items().Add(QStringLiteral("CLICK"));                           // ItemID 1
//     kv::TdnMenuItemEx& basic = menu->Items().Add(QStringLiteral("BASIC")); // ItemID 2
//     basic.SubItems().Add(QStringLiteral("CUT"));                          // ItemID 201
//     menu->setOnItemsClick([](kv::TdnMenuItemEx*, const QString& name, std::uint32_t id, void*, int) {...});
//     menu->ShowMainMenu(currentCode, button, kv::TuiPlacement::Mouse);
//
// Main thread only.

#include "skin/PopupMenuParams.h"
#include "skin/PopupMenuStyle.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace kv {

class TdnFunctionManager;
class TdnMenuEx;
class TdnMenuItemEx;
class TdnMenuItemsEx;
class TdnMenuLevelDisplay;

// (Sender = the chosen item, its Name, its ItemID, the function buffer (null when none), its size)
using TdnMenuItemsExEvent = std::function<void(TdnMenuItemEx* Sender, const QString& AMenuItemName,
                                               std::uint32_t AMenuItemID, void* ABufferPointer, int ASize)>;
// (Sender = the chosen item, the function buffer (null when none), its size)
using TdnMenuItemExEvent = std::function<void(TdnMenuItemEx* Sender, void* ABufferPointer, int ASize)>;
// (Sender = the level whose pop-up closed)
using TdnMenuCloseEvent = std::function<void(TdnMenuItemsEx* Sender)>;

// Where a pop-up opens relative to its placement target (or to the placement rectangle when one is
// given, in the target's coordinates; Absolute takes the rectangle in screen coordinates).
enum class TuiPlacement {
    Bottom,       // below the target, left edges aligned
    Top,          // above the target
    Left,         // left of the target, top edges aligned
    Right,        // right of the target, top edges aligned
    Center,       // centred on the target
    BottomCenter, // below, centred
    TopCenter,    // above, centred
    LeftCenter,   // left, centred vertically
    RightCenter,  // right, centred vertically
    Mouse,        // top-left corner at the mouse pointer
    MouseCenter,  // centred at the mouse pointer
    Absolute,     // at the placement rectangle's top-left corner (screen coordinates)
};

// One menu level.
class TdnMenuItemsEx {
public:
    // The top level of `owner`.
    explicit TdnMenuItemsEx(TdnMenuEx* owner);
    // The sub-level of `owner`.
    explicit TdnMenuItemsEx(TdnMenuItemEx* owner);
    ~TdnMenuItemsEx();
    TdnMenuItemsEx(const TdnMenuItemsEx&) = delete;
    TdnMenuItemsEx& operator=(const TdnMenuItemsEx&) = delete;

    int Count() const { return int(FItems.size()); }
    // The item at `Index`; std::out_of_range for a bad index.
    TdnMenuItemEx* GetItem(int Index) const;
    TdnMenuItemEx& operator[](int Index) const { return *GetItem(Index); }
    // Index of `item` in this level; -1 when it is not one of its items.
    int IndexOf(const TdnMenuItemEx* item) const;

    // Adds an item (numbered as above) at the end.
    TdnMenuItemEx& Add();
    // Adds an item and gives it `caption`.
    TdnMenuItemEx& Add(const QString& caption);
    // Adds one item per caption, in order.
    void AddItems(const QStringList& captions);
    // Deletes the item at `Index` (with its sub-items); a bad index does nothing.
    void Delete(int Index);
    // Deletes every item.
    void Clear();
    // Clears the level and adds copies of the items of `source` (stored properties and sub-items;
    // the copies are numbered as new items and then take the source's names).
    void Assign(const TdnMenuItemsEx& source);

    // The owner: the menu for the top level, the item for a sub-level (the other one is null).
    TdnMenuEx* OwnerMenu() const { return FOwnerMenu; }
    TdnMenuItemEx* OwnerItem() const { return FOwnerItem; }
    // The menu at the root of the tree.
    TdnMenuEx* RootMenu() const { return FRootMenu; }

    // Icons of the entries (a reference, not owned; null: none).
    const TuiImageList* Images() const { return FImages; }
    void setImages(const TuiImageList* images) { FImages = images; }
    // Index of the level's current entry (-1: none); becomes current at the next showing when no
    // item matches the selected identifier.
    int ItemIndex() const { return FItemIndex; }
    void setItemIndex(int value) { FItemIndex = value; }
    // The level's own look, used where UseParentParameter is False.
    TMenuParams& Parameters() { return FParameters; }
    const TMenuParams& Parameters() const { return FParameters; }
    void setParameters(const TMenuParams& value) { FParameters.Assign(value); }
    bool UseParentParameter() const { return FUseParentParameter; }
    void setUseParentParameter(bool value) { FUseParentParameter = value; }

    // Raises the level's maximum width (and the width of its pop-up, when it exists) to `AWidth`
    // when that is larger; otherwise nothing.
    void ItemSetMaxSize(double AWidth);
    double ItemMaxWidth() const { return FItemMaxWidth; }
    // Checks or unchecks item AItemIndex (shown at the next showing); a bad index does nothing.
    void SetItemCheckedState(int AItemIndex, bool AState);
    void UpdateMenuState() {}
    // The level's pop-up exists and is open.
    bool GetIsMenuOpened() const;

    // Font and text fill of the entries when the menu has no custom parameters.
    const TuiFont& ItemDefaultFont() const { return FItemDefaultFont; }
    const TuiBrush& ItemDefaultFontFill() const { return FItemDefaultFontFill; }

    // The level's display (pop-up, list, entries); null before its first showing.
    TdnMenuLevelDisplay* Display() const { return FDisplay.get(); }
    TdnMenuLevelDisplay& EnsureDisplay();
    // A token that lives as long as the level (lets callers notice that a handler deleted it).
    std::weak_ptr<void> AliveToken() const { return FAlive; }

private:
    friend class TdnMenuItemEx;
    void numberNewItem(TdnMenuItemEx& item);

    TdnMenuEx* FOwnerMenu = nullptr;
    TdnMenuItemEx* FOwnerItem = nullptr;
    TdnMenuEx* FRootMenu = nullptr;
    std::vector<std::unique_ptr<TdnMenuItemEx>> FItems;
    const TuiImageList* FImages = nullptr;
    int FItemIndex = -1;
    TMenuParams FParameters;
    bool FUseParentParameter = true;
    TuiFont FItemDefaultFont;
    TuiBrush FItemDefaultFontFill;
    double FItemMaxWidth = 0;
    std::unique_ptr<TdnMenuLevelDisplay> FDisplay;
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};

// One menu item.
class TdnMenuItemEx {
public:
    ~TdnMenuItemEx();
    TdnMenuItemEx(const TdnMenuItemEx&) = delete;
    TdnMenuItemEx& operator=(const TdnMenuItemEx&) = delete;

    QString Name() const { return FName; }
    void setName(const QString& value) { FName = value; }
    // Shown text; translated at every showing.
    QString Caption() const { return FCaption; }
    void setCaption(const QString& value) { FCaption = value; }
    std::uint32_t ItemID() const { return FItemID; }
    // The item's sub-level (owned). An item with sub-items opens them on hover and is never chosen.
    TdnMenuItemsEx& SubItems() { return *FSubItems; }
    const TdnMenuItemsEx& SubItems() const { return *FSubItems; }
    bool HasSubItems() const { return FSubItems->Count() > 0; }
    void setSubItems(const TdnMenuItemsEx& source) { FSubItems->Assign(source); }
    // Height of the item's entry; 0 takes the level's item height.
    double ItemHeight() const { return FItemHeight; }
    void setItemHeight(double value) { FItemHeight = value; }
    bool Checked() const { return FChecked; }
    void setChecked(bool value) { FChecked = value; }
    int ImageIndex() const { return FImageIndex; }
    void setImageIndex(int value) { FImageIndex = value; }
    const TdnMenuItemExEvent& OnClick() const { return FOnClick; }
    void setOnClick(TdnMenuItemExEvent handler) { FOnClick = std::move(handler); }
    bool IsSelected() const { return FIsSelected; }
    void setIsSelected(bool value) { FIsSelected = value; }

    // Kept only: shown and chosen like any other item whatever these say.
    QString Hint() const { return FHint; }
    void setHint(const QString& value) { FHint = value; }
    QString Data() const { return FData; }
    void setData(const QString& value) { FData = value; }
    QString Description() const { return FDescription; }
    void setDescription(const QString& value) { FDescription = value; }
    QString ShortDescription() const { return FShortDescription; }
    void setShortDescription(const QString& value) { FShortDescription = value; }
    int ShortCut() const { return FShortCut; }
    void setShortCut(int value) { FShortCut = value; }
    bool Enabled() const { return FEnabled; }
    void setEnabled(bool value) { FEnabled = value; }
    bool Visible() const { return FVisible; }
    void setVisible(bool value) { FVisible = value; }
    bool Default() const { return FDefault; }
    void setDefault(bool value) { FDefault = value; }
    bool RadioItem() const { return FRadioItem; }
    void setRadioItem(bool value) { FRadioItem = value; }
    const TuiBitmap& Bitmap() const { return FBitmap; }
    void setBitmap(const TuiBitmap& value) { FBitmap = value; }
    const TuiBitmap& BitmapOver() const { return FBitmapOver; }
    void setBitmapOver(const TuiBitmap& value) { FBitmapOver = value; }
    const TuiBitmap& BitmapDown() const { return FBitmapDown; }
    void setBitmapDown(const TuiBitmap& value) { FBitmapDown = value; }
    const TuiImageList* SubItemImages() const { return FSubItemImages; }
    void setSubItemImages(const TuiImageList* value) { FSubItemImages = value; }

    // The level holding the item, and the menu at the root of the tree.
    TdnMenuItemsEx* GetOwner() const { return FCollection; }
    TdnMenuEx* GetRootMenu() const { return FRootMenu; }
    int Index() const { return FCollection->IndexOf(this); }
    // The name, or "TdnMenuItemEx" when it is empty.
    QString DisplayName() const;

private:
    friend class TdnMenuItemsEx;
    explicit TdnMenuItemEx(TdnMenuItemsEx* collection);
    void copyFrom(const TdnMenuItemEx& source);

    TdnMenuItemsEx* FCollection;
    TdnMenuEx* FRootMenu;
    QString FName;
    QString FCaption;
    std::uint32_t FItemID = 0;
    std::unique_ptr<TdnMenuItemsEx> FSubItems;
    double FItemHeight = 0;
    bool FChecked = false;
    int FImageIndex = -1;
    TdnMenuItemExEvent FOnClick;
    bool FIsSelected = false;
    QString FHint;
    QString FData;
    QString FDescription;
    QString FShortDescription;
    int FShortCut = 0;
    bool FEnabled = true;
    bool FVisible = true;
    bool FDefault = false;
    bool FRadioItem = false;
    TuiBitmap FBitmap;
    TuiBitmap FBitmapOver;
    TuiBitmap FBitmapDown;
    const TuiImageList* FSubItemImages = nullptr;
};

class TdnMenuEx : public QObject {
    Q_OBJECT
public:
    // Creating a menu sets the shared selected identifier back to 0.
    explicit TdnMenuEx(QObject* owner = nullptr);
    ~TdnMenuEx() override;

    TdnMenuItemsEx& Items() { return *FItems; }
    const TdnMenuItemsEx& Items() const { return *FItems; }
    void setItems(const TdnMenuItemsEx& source) { FItems->Assign(source); }
    TMenuParams& Parameters() { return FParameters; }
    const TMenuParams& Parameters() const { return FParameters; }
    void setParameters(const TMenuParams& value) { FParameters.Assign(value); }
    // True: the look comes from the parameters; False: from the skin style and the level defaults.
    bool UseCustomMenuParams() const { return FUseCustomMenuParams; }
    void setUseCustomMenuParams(bool value) { FUseCustomMenuParams = value; }
    // Optional source of the buffer handed to the choice events (a reference: the caller keeps the
    // manager alive while the menu uses it).
    TdnFunctionManager* FunctionManager() const { return FFunctionManager; }
    void setFunctionManager(TdnFunctionManager* value) { FFunctionManager = value; }
    // Index of the function item whose buffer is handed on; negative: none.
    int FunctionItemIndex() const { return FFunctionItemIndex; }
    void setFunctionItemIndex(int value) { FFunctionItemIndex = value; }
    const TdnMenuItemsExEvent& OnItemsClick() const { return FOnItemsClick; }
    void setOnItemsClick(TdnMenuItemsExEvent handler) { FOnItemsClick = std::move(handler); }
    // Raised each time the pop-up of any level closes, with that level as Sender.
    const TdnMenuCloseEvent& OnMenuClose() const { return FOnMenuClose; }
    void setOnMenuClose(TdnMenuCloseEvent handler) { FOnMenuClose = std::move(handler); }
    // True (the default): a level in which no entry has the selected identifier shows its remembered
    // current entry (ItemIndex) again. False: each showing marks only the entry of the selected
    // identifier, on every level; an entry pressed, chosen or walked to with the keys before is not
    // marked again (a menu that shows the current value of something, such as a button's function).
    bool RememberCurrentEntry() const { return FRememberCurrentEntry; }
    void setRememberCurrentEntry(bool value) { FRememberCurrentEntry = value; }
    // Kept only.
    std::uint32_t SelectionID() const { return FSelectionID; }
    void setSelectionID(std::uint32_t value) { FSelectionID = value; }
    // The skin style of the menu's lists and entries (the built-in one by default).
    const std::shared_ptr<const TdnMenuStyle>& Style() const { return FStyle; }
    void setStyle(std::shared_ptr<const TdnMenuStyle> style);

    // The top level's pop-up is open.
    bool IsMenuOpen() const;

    // Shows the top level at `PlacementTarget` (keeps the shared selected identifier as it is).
    void ShowMainMenu(QWidget* PlacementTarget, TuiPlacement Placement);
    // Sets the shared selected identifier, then shows the top level.
    void ShowMainMenu(qint64 SelectedMenuID, QWidget* PlacementTarget, TuiPlacement Placement);
    // The same with a placement rectangle (in the target's coordinates; screen coordinates for
    // Absolute).
    void ShowMainMenu(qint64 SelectedMenuID, QWidget* PlacementTarget, TuiPlacement Placement,
                      const TuiBounds& PlacementRectangle);
    // Closes every open pop-up of the menu (each raising OnMenuClose).
    void CloseMenu();

    // The first item, depth first, whose ItemID is `id`; null when none.
    TdnMenuItemEx* FindItemByID(std::uint32_t id) const;
    // The window the pop-ups are created under (the window of the last placement target).
    QWidget* PopupParent() const;

    // The selected identifier shared by every menu of the program.
    static qint64 SharedSelectedMenuID();
    static void setSharedSelectedMenuID(qint64 value);

private:
    std::unique_ptr<TdnMenuItemsEx> FItems;
    TMenuParams FParameters;
    bool FUseCustomMenuParams = false;
    TdnFunctionManager* FFunctionManager = nullptr;
    int FFunctionItemIndex = 0;
    TdnMenuItemsExEvent FOnItemsClick;
    TdnMenuCloseEvent FOnMenuClose;
    bool FRememberCurrentEntry = true;
    std::uint32_t FSelectionID = 0;
    std::shared_ptr<const TdnMenuStyle> FStyle;
    QPointer<QObject> FPopupParent;
};

// Activation of a chosen item: the function buffer (when the root menu has a function manager and a
// function index within its list), then the item's OnClick when assigned, else the root menu's
// OnItemsClick. A function index past the end of the list raises neither event.
void ExecuteItem(TdnMenuItemEx& item);

} // namespace kv
