#include "platform/socket_receive.h"

#include <cerrno>
#include <sys/socket.h>

namespace socketreceive {

int receiveNow(std::intptr_t socket, char* buffer, int len)
{
    const ssize_t got = ::recv(int(socket), buffer, size_t(len), MSG_DONTWAIT);
    if (got >= 0)
        return int(got);
    switch (errno) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR:
        return kNothing;
    case ECONNRESET:
        return kPeerClosed;
    case ETIMEDOUT:
        return kTimedOut;
    default:
        return kFailed;
    }
}

}  // namespace socketreceive
