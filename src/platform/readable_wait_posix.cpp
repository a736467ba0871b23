#include "platform/readable_wait.h"

#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>

namespace socketwait {

Readiness awaitReadable(NativeSocket socket, int waitMs)
{
    pollfd entry{int(socket), POLLIN, 0};
    int ready;
    do
        ready = poll(&entry, 1, waitMs);
    while (ready < 0 && errno == EINTR);
    if (ready == 0)
        return Readiness::Nothing;
    int waiting = 0;
    // Readable with nothing to read is the end of the stream.
    if (ready < 0 || ioctl(int(socket), FIONREAD, &waiting) != 0 || waiting <= 0)
        return Readiness::Closed;
    return Readiness::Data;
}

}  // namespace socketwait
