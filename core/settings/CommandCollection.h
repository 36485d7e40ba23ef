#pragma once
// TdnCommandSetting: a list (TdnCommands) of named commands (TdnCommand), each with one handler, that
// are all run in list order with a request to fetch (GetData) or to apply (SetData) a block of
// settings. The configuration window uses one as its switch to refresh every group of controls; the
// handlers decide what the buffer means.
//
// Commands added without a name are named "Command" followed by the smallest number n >= 1 that no
// command of the list carries (names compared without regard to case).

#include "core/settings/ProfileRecords.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kv {

enum class TdnGetSet : std::uint8_t { dnGet = 0, dnSet = 1 };

// (request, buffer, its size in bytes)
using TOnGetAndSetSetting = std::function<void(TdnGetSet AType, void* Buffer, std::uint32_t BufferSize)>;

class TdnCommands;
class TdnCommandSetting;

class TdnCommand {
public:
    QString Name() const { return FName; }
    void setName(const QString& value) { FName = value; }
    QString Description() const { return FDescription; }
    void setDescription(const QString& value) { FDescription = value; }
    const TOnGetAndSetSetting& OnExecute() const { return FOnExecute; }
    void setOnExecute(TOnGetAndSetSetting handler) { FOnExecute = std::move(handler); }

    // The list that holds the command.
    TdnCommands* Collection() const { return FCollection; }
    // Position in that list (-1 when it holds the command no longer).
    int Index() const;

private:
    friend class TdnCommands;
    explicit TdnCommand(TdnCommands* collection) : FCollection(collection) {}

    QString FName;
    QString FDescription;
    TOnGetAndSetSetting FOnExecute;
    TdnCommands* FCollection;
};

class TdnCommands {
public:
    explicit TdnCommands(TdnCommandSetting* owner = nullptr) : FOwner(owner) {}
    TdnCommands(const TdnCommands&) = delete;
    TdnCommands& operator=(const TdnCommands&) = delete;

    // The component that owns the list (null for a free-standing list).
    TdnCommandSetting* Owner() const { return FOwner; }
    int Count() const { return static_cast<int>(FItems.size()); }
    // Raises std::out_of_range for a position outside 0..Count-1.
    TdnCommand& Items(int index);
    const TdnCommand& Items(int index) const;
    TdnCommand& operator[](int index) { return Items(index); }
    const TdnCommand& operator[](int index) const { return Items(index); }

    // An unnamed command, named by the list.
    TdnCommand& Add();
    // A command with a name (an empty name is given one by the list).
    TdnCommand& Add(const QString& name, TOnGetAndSetSetting handler = {}, const QString& description = {});
    void Delete(int index);
    void Clear() { FItems.clear(); }
    // Replaces the items by copies of the source's items.
    void Assign(const TdnCommands& source);

private:
    friend class TdnCommand;
    TdnCommand& added(std::unique_ptr<TdnCommand> item);
    void nameNewItem(TdnCommand& item) const;

    TdnCommandSetting* FOwner;
    std::vector<std::unique_ptr<TdnCommand>> FItems;
};

class TdnCommandSetting {
public:
    TdnCommandSetting() : FCommands(this) {}
    ~TdnCommandSetting() = default;
    TdnCommandSetting(const TdnCommandSetting&) = delete;
    TdnCommandSetting& operator=(const TdnCommandSetting&) = delete;

    TdnCommands& Commands() { return FCommands; }
    const TdnCommands& Commands() const { return FCommands; }
    // Assigning the property copies the items of the source.
    void setCommands(const TdnCommands& source) { FCommands.Assign(source); }

    // Runs every command's handler in list order with dnGet (GetData) or dnSet (SetData) and the
    // buffer; commands without a handler are skipped. A negative size is passed on as 0. Returns true.
    bool GetData(void* buffer, int size);
    bool SetData(void* buffer, int size);
    template <StoredRecord T> bool GetData(T& record) {
        return GetData(&record, static_cast<int>(sizeof(T)));
    }
    template <StoredRecord T> bool SetData(T& record) {
        return SetData(&record, static_cast<int>(sizeof(T)));
    }

private:
    bool run(TdnGetSet type, void* buffer, int size);

    TdnCommands FCommands;
};

} // namespace kv
