/*
 * Dispatches the configuration program's profile and language messages to the data module. Each
 * handler range-checks its parameter, reloads the affected registry records, and then either makes
 * the named profile the working one or translates the texts again through the form's callback.
 * Handle catches standard exceptions so that a failing store only logs a warning, and it returns 0
 * whatever happened.
 */
#include "monitor/ProgramMessageHandler.h"

#include "core/ProgramMessages.h"
#include "core/settings/DataModule.h"
#include "monitor/MonitorProfile.h"
#include "platform/ipc/WindowEndpoint.h"

#include <QLoggingCategory>

#include <exception>

namespace kv::monitor {

Q_LOGGING_CATEGORY(lcMessages, "kv.monitor.messages", QtWarningMsg)

TProgramMessageHandler::TProgramMessageHandler(TDM& dm, std::function<void()> applyLanguage,
                                               std::function<int()> languageCount)
    : FDM(dm), FApplyLanguage(std::move(applyLanguage)), FLanguageCount(std::move(languageCount)) {}

std::int64_t TProgramMessageHandler::Handle(const ipc::WindowMessage& message) {
    try {
        switch (message.message) {
        case WM_PROFILE_CHANGED:
            WMProfileChanged(message.wParam, message.lParam);
            break;
        case WM_LANGUAGE_CHANGED:
            WMLanguageChanged(message.wParam, message.lParam);
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        // A store that cannot be written back (its defaults) must not end the monitor.
        qCWarning(lcMessages, "message %u failed: %s", message.message, e.what());
    }
    return 0;
}

void TProgramMessageHandler::WMProfileChanged(std::int64_t wParam, std::int64_t lParam) {
    Q_UNUSED(wParam);
    // Any lParam outside 0..kProfileCount-1 is logged at debug level and dropped, with nothing
    // reloaded and no ProfileID written.
    if (lParam < 0 || lParam >= kProfileCount) {
        qCDebug(lcMessages, "WM_PROFILE_CHANGED with profile %lld ignored", static_cast<long long>(lParam));
        return;
    }
    FDM.LoadProfileGroupSettingInfoFromRegistry();
    FDM.LoadAllProfileInfoFromRegistry();
    // The profile the mouse took (the configuration program tells only of such a one); it is its
    // current game too on every path that tells.
    FDM.FProfileIndex = static_cast<int>(lParam);
    FDM.LoadCurrentProfileInfoFromRegistry();
    WriteProfileID(FDM, static_cast<int>(lParam));
}

void TProgramMessageHandler::WMLanguageChanged(std::int64_t wParam, std::int64_t lParam) {
    Q_UNUSED(lParam);
    // Without a count callback the count is 0, so every language index is refused; with three
    // languages listed, wParam 3 is ignored while 0..2 pass.
    const int count = FLanguageCount ? FLanguageCount() : 0;
    if (wParam < 0 || wParam >= count) {
        qCDebug(lcMessages, "WM_LANGUAGE_CHANGED with language %lld ignored", static_cast<long long>(wParam));
        return;
    }
    // Only the all-settings record is reloaded, since it carries the language index that the
    // translation step reads; the callback is skipped when empty.
    FDM.LoadAllProfileInfoFromRegistry();
    if (FApplyLanguage)
        FApplyLanguage();
}

} // namespace kv::monitor
