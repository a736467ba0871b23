#include "platform/socket_send.h"

#include <cerrno>
#include <sys/socket.h>

namespace socketsend {

int sendNow(std::intptr_t socket, const char* data, int len)
{
    // MSG_NOSIGNAL: a connection the peer has reset reports EPIPE instead of raising SIGPIPE.
    const ssize_t sent = ::send(int(socket), data, size_t(len), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0)
        return int(sent);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

}  // namespace socketsend
