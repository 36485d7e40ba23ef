// The one entry point the tests' build of the hook library has beyond the shipped one: 1 while the
// library's event filter is installed on the application, else 0.

#include "hook/dnHookLibrary.h"

extern "C" __attribute__((visibility("default"))) int HookFilterInstalled() {
    return kv::hook::EventFilterInstalled() ? 1 : 0;
}
