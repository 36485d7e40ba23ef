#pragma once
// What the hook library's code tells about itself inside the library, for a build of it that exports
// more than the shipped one (the tests' build); the shipped library exports only its entry points.

namespace kv::hook {

// True while the library's event filter is installed on the application.
bool EventFilterInstalled();

} // namespace kv::hook
