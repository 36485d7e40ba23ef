/*
 * Thin wrappers over dlopen, dlsym and dlclose; the last two accept a null handle.
 */
#include "platform/SharedLibrary.h"

#include <QFile>

#include <dlfcn.h>

namespace kv {

void* loadLibrary(const QString& path, QString* error) {
    ::dlerror();
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr && error != nullptr) {
        const char* why = ::dlerror();
        *error = why != nullptr ? QString::fromLocal8Bit(why) : QStringLiteral("unknown error");
    }
    return handle;
}

void* librarySymbol(void* library, const char* name) {
    return library != nullptr ? ::dlsym(library, name) : nullptr;
}

void unloadLibrary(void* library) {
    if (library != nullptr)
        ::dlclose(library);
}

} // namespace kv
