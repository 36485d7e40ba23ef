#pragma once
// Naming the calling thread for debuggers, ps and top. A name longer than 15 characters is refused
// (the thread keeps its name).

namespace kv {

void setCurrentThreadName(const char* name);

} // namespace kv
