#include "core/settings/MouseBacklog.h"

#include "core/settings/RecordStore.h"
#include "platform/Registry.h"

#include <QLoggingCategory>

namespace kv {

Q_LOGGING_CATEGORY(lcBacklog, "kv.settings.backlog", QtWarningMsg)

namespace {

bool isProfile(int p) {
    return p >= 0 && p < kProfileCount;
}

std::uint32_t bitOf(int p) {
    return 1U << p;
}

} // namespace

void TMouseBacklog::Attach(const registry::Registry& registry, const QString& keyPath) {
    FRegistry = &registry;
    FKeyPath = keyPath;
}

void TMouseBacklog::Load() {
    FKept = 0;
    if (FRegistry != nullptr) {
        const std::optional<std::int32_t> stored =
            FRegistry->readInteger(registry::HKEY_CURRENT_USER, FKeyPath, kValueName);
        // Only the known bits mean anything; whatever else a damaged value holds is dropped.
        FKept = stored ? static_cast<std::uint32_t>(*stored) & kAllBits : 0;
    }
    for (int p = 0; p < kProfileCount; ++p)
        if ((FKept & bitOf(p)) != 0)
            FChanged[static_cast<std::size_t>(p)] = true;
}

void TMouseBacklog::MarkEdited(int AProfileIndex) {
    if (!isProfile(AProfileIndex))
        return;
    FChanged[static_cast<std::size_t>(AProfileIndex)] = true;
    FLevelOnly[static_cast<std::size_t>(AProfileIndex)] = false;
}

void TMouseBacklog::Saved(int AProfileIndex) {
    if (!IsProfileChanged(AProfileIndex) || (FKept & bitOf(AProfileIndex)) != 0)
        return;
    Keep(FKept | bitOf(AProfileIndex), true);
}

void TMouseBacklog::SetProfileChanged(int AProfileIndex, bool AIsChanged) {
    if (!isProfile(AProfileIndex))
        return;
    FChanged[static_cast<std::size_t>(AProfileIndex)] = AIsChanged;
    FLevelOnly[static_cast<std::size_t>(AProfileIndex)] = false;
    const std::uint32_t bit = bitOf(AProfileIndex);
    Keep(AIsChanged ? (FKept | bit) : (FKept & ~bit), false);
}

bool TMouseBacklog::IsProfileChanged(int AProfileIndex) const {
    return isProfile(AProfileIndex) && FChanged[static_cast<std::size_t>(AProfileIndex)];
}

void TMouseBacklog::MarkLevelWaiting(int AProfileIndex) {
    if (!isProfile(AProfileIndex))
        return;
    const bool levelOnly = !IsProfileChanged(AProfileIndex) || FLevelOnly[static_cast<std::size_t>(AProfileIndex)];
    SetProfileChanged(AProfileIndex, true);
    FLevelOnly[static_cast<std::size_t>(AProfileIndex)] = levelOnly;
}

void TMouseBacklog::LevelWritten(int AProfileIndex) {
    if (isProfile(AProfileIndex) && FLevelOnly[static_cast<std::size_t>(AProfileIndex)])
        SetProfileChanged(AProfileIndex, false);
}

bool TMouseBacklog::IsKept(int AProfileIndex) const {
    return isProfile(AProfileIndex) && (FKept & bitOf(AProfileIndex)) != 0;
}

void TMouseBacklog::SetMacroAreaChanged(bool AIsChanged) {
    Keep(AIsChanged ? (FKept | kMacroAreaBit) : (FKept & ~kMacroAreaBit), false);
}

void TMouseBacklog::Keep(std::uint32_t kept, bool raise) {
    if (kept == FKept)
        return;
    FKept = kept;
    if (FRegistry == nullptr)
        return;
    QString error;
    if (FRegistry->writeInteger(registry::HKEY_CURRENT_USER, FKeyPath, kValueName,
                                static_cast<std::int32_t>(FKept), &error))
        return;
    if (raise)
        throw EInOutError(error);
    qCWarning(lcBacklog, "%s not written: %s", qPrintable(kValueName), qPrintable(error));
}

} // namespace kv
