#include "platform/socket_peer.h"

#include <netdb.h>
#include <sys/socket.h>

namespace socketpeer {

Peer peerOf(std::intptr_t socket)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    auto* where = reinterpret_cast<sockaddr*>(&storage);
    Peer peer;
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (::getpeername(int(socket), where, &length) != 0
        || ::getnameinfo(where, length, host, sizeof host, service, sizeof service,
                         NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return peer;
    peer.address = host;
    peer.port = std::uint16_t(std::stoul(service));
    return peer;
}

}  // namespace socketpeer
