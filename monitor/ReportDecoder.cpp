#include "monitor/ReportDecoder.h"

#include "core/pubunit_brightvale.h"

#include <QLoggingCategory>

namespace kv::monitor {

Q_LOGGING_CATEGORY(lcReports, "kv.monitor.reports", QtWarningMsg)

TDeviceReportAction DecodeDeviceReport(std::uint8_t ReportID, const std::uint8_t* Data, std::uint16_t Size) {
    TDeviceReportAction action;
    if (Size != kInputReportDataSize || Data == nullptr)
        return action;

    if (ReportID == kButtonReportId) {
        // The first entry whose three mask bytes all match: exactly one bit is set.
        for (int j = 0; j < kButtonBitCount; ++j) {
            const auto& entry = ButtonBitTable[static_cast<std::size_t>(j)];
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
            action.wParam = Data[1];
            return action;
        }
        if (Data[0] == kProfileSwitchedSubCommand && Data[1] <= 4) {
            action.kind = TDeviceReportAction::Kind::PostDeviceAction;
            action.wParam = kProfileActionBase + Data[1];
            return action;
        }
    }
    return action;
}

} // namespace kv::monitor
