#include "platform/socket_send.h"

#include <winsock2.h>

namespace socketsend {

// The drivers' sockets are non-blocking (Qt makes them so), so send never waits here.
int sendNow(std::intptr_t socket, const char* data, int len)
{
    const int sent = ::send(SOCKET(socket), data, len, 0);
    if (sent != SOCKET_ERROR)
        return sent;
    const int error = WSAGetLastError();
    return error == WSAEWOULDBLOCK || error == WSAEINTR ? 0 : -1;
}

}  // namespace socketsend
