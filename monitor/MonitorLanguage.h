#pragma once
// The few texts the monitor shows itself (TMonitorTexts: the tray menu, the tray hint and the
// application title) and the choice of its language from the all-settings record.

#include <QString>

namespace kv {
class TDM;
class TdnLanguage;
} // namespace kv

namespace kv::monitor {

struct TMonitorTexts {
    QString Config;   // menu item 0
    QString About;    // menu item 1 (hidden)
    QString Exit;     // menu item 2
    QString TrayHint; // the tray icon's tool tip
    QString AppTitle; // the application's title
};

// ApplyLanguage without the widgets: when the language component's current language is not the one
// at position CurrentLanguage of the all-settings record, that one is selected (an index outside the
// component's list selects nothing); then the texts are translated in the language in force.
TMonitorTexts ApplyLanguage(TdnLanguage& language, const TDM& dm);

} // namespace kv::monitor
