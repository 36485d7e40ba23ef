#pragma once
// The decoder of the mouse's input reports (the monitor's OnData handler). It only decides (a
// TDeviceReportAction); the monitor acts on the result from its message queue (DeviceInput.h).
//
// A report counts only with 7 data bytes behind its report ID:
//   report 7: a 24-bit button mask in Data[0..2]; exactly one bit set names the button with that key
//             index (no bit, as after a release, or several bits: nothing);
//   report 8: Data[0] = 1 -> the mouse switched to profile Data[1] (0..4; above 4: nothing),
//             Data[0] = 2 -> the mouse changed its DPI stage to Data[1] (passed on as it stands).
// Every other size, report ID or sub-command is ignored.

#include <cstdint>
#include <vector>

namespace kv::monitor {

// Sub-commands of input report 8.
inline constexpr std::uint8_t kProfileReportId = 8;
inline constexpr std::uint8_t kProfileSwitchedSubCommand = 1;
inline constexpr std::uint8_t kCpiStageSubCommand = 2;
// Data bytes of every input report the monitor looks at (the report ID apart).
inline constexpr std::uint16_t kInputReportDataSize = 7;

// Action codes of WM_DEVICE_ACTION: 0..18 a button's key index, 21 + p profile p became current.
inline constexpr int kProfileActionBase = 21;

struct TDeviceReportAction {
    enum class Kind {
        None,                 // ignore the report
        PostDeviceAction,     // post WM_DEVICE_ACTION to the monitor itself with wParam, lParam
        PostCpiLevelToConfig, // post WM_CPI_LEVEL_CHANGED to the configuration window with wParam
    };
    Kind kind = Kind::None;
    std::int64_t wParam = 0;
    std::int64_t lParam = 0;

    bool operator==(const TDeviceReportAction&) const = default;
};

// Decodes one report as the transport hands it over (Data: the bytes behind the report ID, Size of
// them). Data may be null only when Size is 0.
TDeviceReportAction DecodeDeviceReport(std::uint8_t ReportID, const std::uint8_t* Data, std::uint16_t Size);

// The data block of the filter driver (what its data-received event would hand over): a count byte,
// then up to ten entries of 321 bytes, each with its function code (16 bits, little-endian) at offset
// 318 and an active flag at offset 320. A block of any other size than kDriverDataSize counts as empty.
inline constexpr std::uint32_t kDriverDataSize = 3211;
inline constexpr std::uint32_t kDriverEntrySize = 321;
inline constexpr int kDriverEntryCount = 10;

// The WM_DEVICE_ACTION codes (lParam 1) that a driver data block asks for, in order: the entries that
// the count names are walked up to the first inactive one (an inactive entry with code 4553 or 4554
// still counts); codes 4533..4541 are buttons 0..8, 4553 and 4554 profile codes 21 and 22; other
// codes are skipped.
std::vector<std::int64_t> DecodeDriverData(const void* Buffer, std::uint32_t BufferSize);

} // namespace kv::monitor
