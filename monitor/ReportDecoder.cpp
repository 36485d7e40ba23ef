/*
 * Turns raw mouse input reports and filter-driver data blocks into monitor actions without
 * touching any window. DecodeDeviceReport returns one TDeviceReportAction for a button press, a
 * profile switch or a DPI stage change. DecodeDriverData returns the list of WM_DEVICE_ACTION
 * codes that a driver block carries. Both give an empty result for wrongly sized input.
 */
#include "monitor/ReportDecoder.h"

#include "core/settings/FunctionTables.h"

#include <QLoggingCategory>

#include <algorithm>
#include <array>
#include <cstring>

namespace kv::monitor {

Q_LOGGING_CATEGORY(lcReports, "kv.monitor.reports", QtWarningMsg)

TDeviceReportAction DecodeDeviceReport(std::uint8_t ReportID, const std::uint8_t* Data, std::uint16_t Size) {
    TDeviceReportAction action;
    // The size and pointer are checked before any byte is read, so the Data[0..2] accesses below
    // only run on a full seven-byte report.
    if (Size != kInputReportDataSize || Data == nullptr)
        return action;

    if (ReportID == kButtonReportId) {
        // The first entry whose three mask bytes all match: exactly one bit is set.
        for (int j = 0; j < kButtonBitCount; ++j) {
            const auto& entry = ButtonBitTable[static_cast<std::size_t>(j)];
            // Element 0 of each table entry is not compared; the key index sent is the table
            // position j, always with lParam 1.
            if (Data[0] == entry[1] && Data[1] == entry[2] && Data[2] == entry[3]) {
                qCDebug(lcReports, "KeyIndex = %d postmessage record!", j);
                action.kind = TDeviceReportAction::Kind::PostDeviceAction;
                action.wParam = j;
                action.lParam = 1;
                return action;
            }
        }
        return action;
    }

    if (ReportID == kProfileReportId) {
        if (Data[0] == kCpiStageSubCommand) {
            action.kind = TDeviceReportAction::Kind::PostCpiLevelToConfig;
            // The stage byte is passed on unchecked, unlike the profile byte below, which must be
            // at most 4.
            action.wParam = Data[1];
            return action;
        }
        if (Data[0] == kProfileSwitchedSubCommand && Data[1] <= 4) {
            action.kind = TDeviceReportAction::Kind::PostDeviceAction;
            // For example, Data = {1, 3, ...} gives action code 21 + 3 = 24, with lParam left at
            // 0.
            action.wParam = kProfileActionBase + Data[1];
            return action;
        }
    }
    return action;
}

namespace {

constexpr std::uint16_t kDriverFirstButtonCode = 4533; // .. 4541: buttons 0..8
constexpr std::uint16_t kDriverLastButtonCode = 4541;
constexpr std::uint16_t kDriverLoggedButtonCode = 4540;
constexpr std::uint16_t kDriverProfile0Code = 4553; // profile code 21
constexpr std::uint16_t kDriverProfile1Code = 4554; // profile code 22
constexpr std::uint32_t kDriverCodeOffset = 318;
constexpr std::uint32_t kDriverActiveOffset = 320;

} // namespace

std::vector<std::int64_t> DecodeDriverData(const void* Buffer, std::uint32_t BufferSize) {
    // A copy of exactly one block; any other size leaves it empty (no entries).
    std::array<std::uint8_t, kDriverDataSize> block{};
    if (Buffer != nullptr && BufferSize == kDriverDataSize)
        std::memcpy(block.data(), Buffer, kDriverDataSize);
    qCDebug(lcReports, "receive data!");

    std::vector<std::int64_t> codes;
    // The count byte is capped at ten entries, so even a count of 200 walks only the 3210 bytes
    // after it.
    const int count = std::min<int>(block[0], kDriverEntryCount);
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* entry = block.data() + 1 + static_cast<std::size_t>(i) * kDriverEntrySize;
        const auto code =
            static_cast<std::uint16_t>(entry[kDriverCodeOffset] | (entry[kDriverCodeOffset + 1] << 8));
        const bool active = entry[kDriverActiveOffset] != 0;
        // Walking stops at the first inactive entry unless its code is one of the two profile
        // codes, which are taken regardless of the flag.
        if (!active && code != kDriverProfile0Code && code != kDriverProfile1Code)
            break;
        if (code >= kDriverFirstButtonCode && code <= kDriverLastButtonCode) {
            if (code == kDriverLoggedButtonCode)
                qCDebug(lcReports, "postmessage record!");
            // For example, code 4535 yields button 2 (4535 - 4533); code 4540 is also logged
            // before it is pushed as 7.
            codes.push_back(code - kDriverFirstButtonCode);
        } else if (code == kDriverProfile0Code || code == kDriverProfile1Code) {
            // 4553 gives 21 and 4554 gives 22, which are kProfileActionBase plus profile 0 or 1.
            codes.push_back(kProfileActionBase + (code - kDriverProfile0Code));
        }
    }
    return codes;
}

} // namespace kv::monitor
