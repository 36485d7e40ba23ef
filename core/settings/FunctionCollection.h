#pragma once
// TdnFunctionManager: a list (TdnFunctions) of function items (TdnFunctionItem). Each item carries a
// name, descriptions, a numeric identifier, a private copy of a data buffer and a handler that runs the
// function with that buffer. A skinned pop-up menu linked to a manager hands the buffer of the item at
// its function index to its click event.
//
// Items added without a name are named "Item" followed by the smallest number n >= 1 that no item of
// the list carries (names compared without regard to case), and get ItemID n; an item added with a
// name keeps it and ItemID 0.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kv {

// (ItemID, buffer pointer (null when none), buffer size)
using TdnFunctionItemEvent = std::function<void(int AFunctionID, void* BufferPointer, std::uint32_t Size)>;

class TdnFunctions;
class TdnFunctionManager;

class TdnFunctionItem {
public:
    ~TdnFunctionItem();

    QString Name() const { return FName; }
    void setName(const QString& value) { FName = value; }
    QString ShortDescription() const { return FShortDescription; }
    void setShortDescription(const QString& value) { FShortDescription = value; }
    QString Description() const { return FDescription; }
    void setDescription(const QString& value) { FDescription = value; }
    // Given by the list when the item is added without a name; read-only.
    std::uint32_t ItemID() const { return FItemID; }
    const TdnFunctionItemEvent& OnExecute() const { return FOnExecute; }
    void setOnExecute(TdnFunctionItemEvent handler) { FOnExecute = std::move(handler); }
    // Kept, not used by any operation.
    QString Caption() const { return FCaption; }
    void setCaption(const QString& value) { FCaption = value; }
    QString Hint() const { return FHint; }
    void setHint(const QString& value) { FHint = value; }
    QString Data() const { return FData; }
    void setData(const QString& value) { FData = value; }

    // The name, or the class name when it is empty.
    QString DisplayName() const;

    // With a size above 0 (and a buffer), keeps a private copy of the bytes, replacing any earlier
    // one; with 0 nothing changes.
    void SetBuffer(const void* ABuffer, std::uint32_t ABufferSize);
    // Size of the kept copy, 0 when none.
    std::uint32_t GetBufferSize() const { return FBufferSize; }
    // Copies the kept bytes into ABuffer (which must hold GetBufferSize() bytes). False, and nothing
    // copied, when there is no copy.
    bool GetBuffer(void* ABuffer) const;
    // The kept copy itself (null when none).
    void* BufferPointer() const { return FBuffer.get(); }
    // Runs OnExecute, when there is one, with (ItemID, buffer pointer, buffer size).
    void RunIt();
    // The list that holds the item.
    TdnFunctions* GetOwner() const { return FCollection; }

private:
    friend class TdnFunctions;
    explicit TdnFunctionItem(TdnFunctions* collection) : FCollection(collection) {}

    QString FName;
    QString FShortDescription;
    QString FDescription;
    QString FCaption;
    QString FHint;
    QString FData;
    std::uint32_t FItemID = 0;
    TdnFunctionItemEvent FOnExecute;
    std::unique_ptr<std::byte[]> FBuffer;
    std::uint32_t FBufferSize = 0;
    TdnFunctions* FCollection;
};

class TdnFunctions {
public:
    explicit TdnFunctions(TdnFunctionManager* owner = nullptr) : FOwner(owner) {}
    TdnFunctions(const TdnFunctions&) = delete;
    TdnFunctions& operator=(const TdnFunctions&) = delete;

    TdnFunctionManager* Owner() const { return FOwner; }
    int Count() const { return static_cast<int>(FItems.size()); }
    // Raises std::out_of_range (the list-index error) for a position outside 0..Count-1.
    TdnFunctionItem& GetItem(int Index);
    const TdnFunctionItem& GetItem(int Index) const;
    TdnFunctionItem& operator[](int Index) { return GetItem(Index); }
    const TdnFunctionItem& operator[](int Index) const { return GetItem(Index); }

    // An unnamed item, named and numbered by the list.
    TdnFunctionItem& Add();
    // An item with a name (an empty name is given one by the list).
    TdnFunctionItem& Add(const QString& name, TdnFunctionItemEvent handler = {});
    void Delete(int Index);
    void Clear() { FItems.clear(); }
    // Replaces the items by copies of the source's items (buffers copied).
    void Assign(const TdnFunctions& source);

private:
    TdnFunctionItem& added(std::unique_ptr<TdnFunctionItem> item);

    TdnFunctionManager* FOwner;
    std::vector<std::unique_ptr<TdnFunctionItem>> FItems;
};

class TdnFunctionManager {
public:
    TdnFunctionManager() : FItems(this) {}
    ~TdnFunctionManager() = default;
    TdnFunctionManager(const TdnFunctionManager&) = delete;
    TdnFunctionManager& operator=(const TdnFunctionManager&) = delete;

    TdnFunctions& Items() { return FItems; }
    const TdnFunctions& Items() const { return FItems; }
    void setItems(const TdnFunctions& source) { FItems.Assign(source); }

    // For a menu click: the buffer pointer and size of the item at AFunctionIndex; null and 0 for a
    // negative index or one past the list.
    void FunctionBuffer(int AFunctionIndex, void*& ABufferPointer, std::uint32_t& ASize) const;

private:
    TdnFunctions FItems;
};

} // namespace kv
