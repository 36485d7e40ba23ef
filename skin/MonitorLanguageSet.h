#pragma once
// The language set stored with the monitor's main form (languages "CH" and "US"), in the language-file
// format. Built from data/lang/monitor/ by kvlangc.

#include <QByteArray>

namespace kv {

QByteArray MonitorLanguageSet();

} // namespace kv
