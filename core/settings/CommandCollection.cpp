/*
 * Each command is owned by its list through a unique_ptr and keeps a back pointer to that list.
 * New items are named before they are stored. TdnCommandSetting runs every handler in list order
 * for both GetData and SetData.
 */
#include "core/settings/CommandCollection.h"

#include "core/settings/CollectionItems.h"

namespace kv {

// Linear search by address; a command made by Assign points to the list it was copied into.
int TdnCommand::Index() const {
    if (FCollection == nullptr)
        return -1;
    for (int i = 0; i < FCollection->Count(); ++i)
        if (&FCollection->Items(i) == this)
            return i;
    return -1;
}

TdnCommand& TdnCommands::Items(int index) {
    if (index < 0 || index >= Count())
        ThrowListIndexError(index);
    return *FItems[static_cast<std::size_t>(index)];
}

const TdnCommand& TdnCommands::Items(int index) const {
    // The const overload reuses the checked non-const one, so both throw alike.
    return const_cast<TdnCommands*>(this)->Items(index);
}

void TdnCommands::nameNewItem(TdnCommand& item) const {
    // Only empty names are filled in; an explicit name is kept even when another item already uses
    // it.
    if (!item.FName.isEmpty())
        return;
    QStringList names;
    for (const auto& other : FItems)
        names << other->FName;
    // The item is not stored yet, so its own name is not among `names`.
    item.FName = QStringLiteral("Command%1").arg(FirstFreeItemNumber(QStringLiteral("Command"), names));
}

TdnCommand& TdnCommands::added(std::unique_ptr<TdnCommand> item) {
    nameNewItem(*item);
    FItems.push_back(std::move(item));
    return *FItems.back();
}

TdnCommand& TdnCommands::Add() {
    return added(std::unique_ptr<TdnCommand>(new TdnCommand(this)));
}

TdnCommand& TdnCommands::Add(const QString& name, TOnGetAndSetSetting handler, const QString& description) {
    std::unique_ptr<TdnCommand> item(new TdnCommand(this));
    item->FName = name;
    item->FDescription = description;
    item->FOnExecute = std::move(handler);
    return added(std::move(item));
}

void TdnCommands::Delete(int index) {
    // The check throws before erase runs, so erase never gets an invalid position; erasing
    // destroys the command, and references to it no longer hold.
    Items(index); // range check
    FItems.erase(FItems.begin() + index);
}

void TdnCommands::Assign(const TdnCommands& source) {
    if (&source == this)
        return;
    // The copies are built apart from the list and replace FItems only at the end; each one points
    // to this list, and names are copied without renaming.
    std::vector<std::unique_ptr<TdnCommand>> copies;
    copies.reserve(source.FItems.size());
    for (const auto& item : source.FItems) {
        std::unique_ptr<TdnCommand> copy(new TdnCommand(this));
        copy->FName = item->FName;
        copy->FDescription = item->FDescription;
        copy->FOnExecute = item->FOnExecute;
        copies.push_back(std::move(copy));
    }
    FItems = std::move(copies);
}

bool TdnCommandSetting::run(TdnGetSet type, void* buffer, int size) {
    // A negative size reaches the handlers as 0.
    const std::uint32_t bufferSize = size > 0 ? static_cast<std::uint32_t>(size) : 0;
    // By position, so that a handler may change the list; each handler is copied before it runs.
    for (int i = 0; i < FCommands.Count(); ++i) {
        const TOnGetAndSetSetting handler = FCommands.Items(i).OnExecute();
        if (handler)
            handler(type, buffer, bufferSize);
    }
    // Handlers return nothing, so the result is true whatever they do.
    return true;
}

bool TdnCommandSetting::GetData(void* buffer, int size) {
    return run(TdnGetSet::dnGet, buffer, size);
}

bool TdnCommandSetting::SetData(void* buffer, int size) {
    return run(TdnGetSet::dnSet, buffer, size);
}

} // namespace kv
