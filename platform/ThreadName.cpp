/*
 * Passes the name to pthread_setname_np and ignores its result.
 */
#include "platform/ThreadName.h"

#include <pthread.h>

namespace kv {

void setCurrentThreadName(const char* name) {
    pthread_setname_np(pthread_self(), name);
}

} // namespace kv
