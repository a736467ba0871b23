/*
 * Lifts the soft RLIMIT_NOFILE and leaves the hard one alone; a failure is not reported.
 */
#include "platform/open_files.h"

#include <sys/resource.h>

void raiseOpenFileLimit(int wanted)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= rlim_t(wanted))
        return;
    // Hard limit 4096 and wanted 10000 give 4096.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= rlim_t(wanted) ? rlim_t(wanted)
                                                                                      : limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}
