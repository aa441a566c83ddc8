/*
 * Sets the calling thread's niceness relative to the process's, capped at 19.
 */
#include "foundation/threadpriority.h"

#include <algorithm>

#if defined(__linux__)
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace ThreadPriority {

void lowerCurrent(int by)
{
#if defined(__linux__)
    // -1 is also a valid niceness, so only errno tells a failure.
    errno = 0;
    const int application = ::getpriority(PRIO_PROCESS, id_t(::getpid()));
    if (errno == 0 && by > 0)
        ::setpriority(PRIO_PROCESS, id_t(::gettid()), std::min(application + by, 19));
#else
    (void)by;
#endif
}

} // namespace ThreadPriority
