#pragma once
// Loading a shared library at run time by its path: every symbol bound at load, none of them shared
// with the rest of the process. A handle is a plain pointer; null means no library.

#include <QString>

namespace kv {

// Loads the library at `path` (no search path). Null when it cannot be loaded, with the system's
// reason in *error.
void* loadLibrary(const QString& path, QString* error = nullptr);
// The address of `name` in the library; null when the library has no such symbol.
void* librarySymbol(void* library, const char* name);
// Unloads a library that loadLibrary returned (one call for each load).
void unloadLibrary(void* library);

} // namespace kv
