#include "platform/socket_peer.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace socketpeer {

Peer peerOf(std::intptr_t socket)
{
    sockaddr_storage storage{};
    int length = sizeof storage;
    auto* where = reinterpret_cast<sockaddr*>(&storage);
    Peer peer;
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (::getpeername(SOCKET(socket), where, &length) != 0
        || ::getnameinfo(where, length, host, sizeof host, service, sizeof service,
                         NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return peer;
    peer.address = host;
    peer.port = std::uint16_t(std::stoul(service));
    return peer;
}

}  // namespace socketpeer
