#pragma once
// Ending a program's event loop on SIGINT and SIGTERM. The signal handler only writes one byte to a
// socket pair; the event loop watches the other end and leaves with exit code 0, so the program shuts
// down as it does after its own exit (destructors run, locks are released).

class QCoreApplication;

namespace kv {

// Call once, after the application object exists. Without a socket pair (the system refused one) the
// signals keep their default action.
void quitOnTerminationSignals(QCoreApplication& app);

} // namespace kv
