#pragma once
// The monitor's handling of the messages the configuration program sends it (both sent: the
// configuration window waits until the handler has returned):
//   WM_PROFILE_CHANGED  (wParam 1, lParam the profile the mouse took, 0..4): the setting group, the
//       all-settings record and profile lParam are read again from the registry, profile lParam is the
//       monitor's working profile, and "ProfileID" := lParam.
//   WM_LANGUAGE_CHANGED (wParam the new language index): the all-settings record (which carries the
//       language) is read again and the monitor's texts are translated again.
// A parameter out of range (profile outside 0..4, a language index outside the monitor's language
// list) makes the handler ignore the message. Every other number is refused before it gets here.

#include <cstdint>
#include <functional>

namespace kv {
class TDM;
namespace ipc {
struct WindowMessage;
}
} // namespace kv

namespace kv::monitor {

class TProgramMessageHandler {
public:
    // applyLanguage: the form's ApplyLanguage. languageCount: how many languages the form's language
    // component lists.
    TProgramMessageHandler(TDM& dm, std::function<void()> applyLanguage, std::function<int()> languageCount);

    // Dispatches one message of the other program; the result goes back to the sender (always 0).
    std::int64_t Handle(const ipc::WindowMessage& message);

    void WMProfileChanged(std::int64_t wParam, std::int64_t lParam);
    void WMLanguageChanged(std::int64_t wParam, std::int64_t lParam);

private:
    TDM& FDM;
    std::function<void()> FApplyLanguage;
    std::function<int()> FLanguageCount;
};

} // namespace kv::monitor
