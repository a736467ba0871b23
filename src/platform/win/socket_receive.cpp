#include "platform/socket_receive.h"

#include <winsock2.h>

namespace socketreceive {

// The drivers' sockets are non-blocking (Qt makes them so), so recv never waits here.
int receiveNow(std::intptr_t socket, char* buffer, int len)
{
    const int got = ::recv(SOCKET(socket), buffer, len, 0);
    if (got != SOCKET_ERROR)
        return got;
    switch (WSAGetLastError()) {
    case WSAEWOULDBLOCK:
    case WSAEINTR:
        return kNothing;
    case WSAECONNRESET:
        return kPeerClosed;
    // Windows names the system's giving up in three ways: WSAENETRESET when keep-alive probes of an
    // idle link went unanswered, WSAECONNABORTED when sent data stayed unacknowledged past the
    // retransmission limit (TCP_MAXRT), WSAETIMEDOUT when the peer failed to respond otherwise.
    // None of them is the peer's doing; all three are what ETIMEDOUT is on Linux.
    case WSAENETRESET:
    case WSAECONNABORTED:
    case WSAETIMEDOUT:
        return kTimedOut;
    default:
        return kFailed;
    }
}

}  // namespace socketreceive
