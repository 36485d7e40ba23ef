/*
 * Implements a list of function items that each own a private byte copy of a buffer and a handler
 * to run with it. TdnFunctions owns its items through unique_ptr and, on Add, names and numbers
 * any item that arrives without a name. RunIt passes the item's ItemID and its own buffer to the
 * handler. TdnFunctionManager reads the buffer of the item at a menu's function index. Assign
 * rebuilds a list from copies that point back to the receiving list.
 */
#include "core/settings/FunctionCollection.h"

#include "core/settings/CollectionItems.h"

#include <cstring>

namespace kv {

TdnFunctionItem::~TdnFunctionItem() = default;

QString TdnFunctionItem::DisplayName() const {
    return FName.isEmpty() ? QStringLiteral("TdnFunctionItem") : FName;
}

// A null pointer or size 0 returns early, so this cannot clear a buffer: the earlier copy and its
// size stay. The new array is filled before the old one is released, so a throwing allocation
// leaves the item as it was.
void TdnFunctionItem::SetBuffer(const void* ABuffer, std::uint32_t ABufferSize) {
    if (ABufferSize == 0 || ABuffer == nullptr)
        return;
    auto copy = std::make_unique<std::byte[]>(ABufferSize);
    std::memcpy(copy.get(), ABuffer, ABufferSize);
    FBuffer = std::move(copy);
    FBufferSize = ABufferSize;
}

bool TdnFunctionItem::GetBuffer(void* ABuffer) const {
    if (!FBuffer || ABuffer == nullptr)
        return false;
    // Exactly FBufferSize bytes are written, so the caller's area must be at least that large.
    std::memcpy(ABuffer, FBuffer.get(), FBufferSize);
    return true;
}

void TdnFunctionItem::RunIt() {
    if (!FOnExecute)
        return;
    // A copy, so that the handler may change or delete the item.
    const TdnFunctionItemEvent handler = FOnExecute;
    handler(static_cast<int>(FItemID), FBuffer.get(), FBufferSize);
}

TdnFunctionItem& TdnFunctions::GetItem(int Index) {
    // Valid positions are 0..Count()-1; with 3 items, index 3 or -1 goes to ThrowListIndexError.
    if (Index < 0 || Index >= Count())
        ThrowListIndexError(Index);
    return *FItems[static_cast<std::size_t>(Index)];
}

const TdnFunctionItem& TdnFunctions::GetItem(int Index) const {
    // The const overload goes through the non-const one, so the range check lives in one place;
    // GetItem only reads, so the cast changes nothing.
    return const_cast<TdnFunctions*>(this)->GetItem(Index);
}

TdnFunctionItem& TdnFunctions::added(std::unique_ptr<TdnFunctionItem> item) {
    // Only an empty name triggers numbering. An item added with a name keeps ItemID 0, so several
    // named items share ID 0.
    if (item->FName.isEmpty()) {
        QStringList names;
        for (const auto& other : FItems)
            names << other->FName;
        const int n = FirstFreeItemNumber(QStringLiteral("Item"), names);
        item->FName = QStringLiteral("Item%1").arg(n);
        item->FItemID = static_cast<std::uint32_t>(n);
    }
    FItems.push_back(std::move(item));
    // The reference stays valid when later items are pushed, because the vector moves only the
    // owning pointers and not the items.
    return *FItems.back();
}

TdnFunctionItem& TdnFunctions::Add() {
    // The constructor is private and reachable only through the friend declaration, so
    // std::make_unique cannot build the item and new is used.
    return added(std::unique_ptr<TdnFunctionItem>(new TdnFunctionItem(this)));
}

TdnFunctionItem& TdnFunctions::Add(const QString& name, TdnFunctionItemEvent handler) {
    std::unique_ptr<TdnFunctionItem> item(new TdnFunctionItem(this));
    item->FName = name;
    item->FOnExecute = std::move(handler);
    return added(std::move(item));
}

void TdnFunctions::Delete(int Index) {
    // GetItem is called only for its range error. The erase destroys the item and moves every
    // later item down one index.
    GetItem(Index); // range check
    FItems.erase(FItems.begin() + Index);
}

void TdnFunctions::Assign(const TdnFunctions& source) {
    if (&source == this)
        return;
    // The copies are built in a separate vector and moved in at the end, so a throw part-way
    // leaves the old items in place. Each copy is owned by this list, not by the source.
    std::vector<std::unique_ptr<TdnFunctionItem>> copies;
    copies.reserve(source.FItems.size());
    for (const auto& item : source.FItems) {
        std::unique_ptr<TdnFunctionItem> copy(new TdnFunctionItem(this));
        copy->FName = item->FName;
        copy->FShortDescription = item->FShortDescription;
        copy->FDescription = item->FDescription;
        copy->FCaption = item->FCaption;
        copy->FHint = item->FHint;
        copy->FData = item->FData;
        copy->FItemID = item->FItemID;
        copy->FOnExecute = item->FOnExecute;
        // A source item without a buffer has size 0, which SetBuffer ignores, so its copy also has
        // none.
        copy->SetBuffer(item->FBuffer.get(), item->FBufferSize);
        copies.push_back(std::move(copy));
    }
    FItems = std::move(copies);
}

void TdnFunctionManager::FunctionBuffer(int AFunctionIndex, void*& ABufferPointer,
                                        std::uint32_t& ASize) const {
    // The outputs are reset first, so an out-of-range index yields null and 0. The pointer refers
    // to the item's own array and is valid only until that buffer is replaced or the item is
    // deleted.
    ABufferPointer = nullptr;
    ASize = 0;
    if (AFunctionIndex < 0 || AFunctionIndex >= FItems.Count())
        return;
    const TdnFunctionItem& item = FItems.GetItem(AFunctionIndex);
    ABufferPointer = item.BufferPointer();
    ASize = item.GetBufferSize();
}

} // namespace kv
