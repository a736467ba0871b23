#include "platform/readable_wait.h"

#include <winsock2.h>

namespace socketwait {

namespace {

// Whether the socket is readable now, without waiting: -1 when it cannot be asked.
int readableNow(SOCKET socket)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket, &readable);
    timeval now{0, 0};
    const int ready = select(0, &readable, nullptr, nullptr, &now);
    return ready == SOCKET_ERROR ? -1 : ready;
}

}  // namespace

Readiness awaitReadable(NativeSocket native, int waitMs)
{
    const auto socket = SOCKET(native);
    const int ready = readableNow(socket);
    if (ready == 0) {
        Sleep(DWORD(waitMs));
        return Readiness::Nothing;
    }
    u_long waiting = 0;
    // Readable with nothing to read is the end of the stream.
    if (ready < 0 || ioctlsocket(socket, FIONREAD, &waiting) != 0 || waiting == 0)
        return Readiness::Closed;
    return Readiness::Data;
}

}  // namespace socketwait
