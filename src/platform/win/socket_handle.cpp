#include "platform/socket_handle.h"

#include <winsock2.h>

namespace sockethandle {

// Both handles name one socket: an event registration (WSAEventSelect, WSAAsyncSelect, as Qt's
// notifiers use) made through either replaces the one made through the other.
std::intptr_t duplicate(std::intptr_t socket)
{
    WSAPROTOCOL_INFOW info;
    if (WSADuplicateSocketW(SOCKET(socket), GetCurrentProcessId(), &info) != 0)
        return kNone;
    const SOCKET copy = WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0,
                                   WSA_FLAG_OVERLAPPED);
    if (copy == INVALID_SOCKET)
        return kNone;
    // The copy is read and written in calls that must never wait, as the original is.
    u_long nonBlocking = 1;
    if (ioctlsocket(copy, FIONBIO, &nonBlocking) != 0) {
        closesocket(copy);
        return kNone;
    }
    return std::intptr_t(copy);
}

void close(std::intptr_t socket) { closesocket(SOCKET(socket)); }

}  // namespace sockethandle
