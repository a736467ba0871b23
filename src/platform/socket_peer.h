#pragma once
// The far end of a connected native socket. Plain C++: both sides build it without Qt.
#include <cstdint>
#include <string>

namespace socketpeer {

struct Peer {
    std::string address;  // numeric: "a.b.c.d", "::1", "::ffff:a.b.c.d"; empty when unknown
    std::uint16_t port = 0;
};

Peer peerOf(std::intptr_t socket);

}  // namespace socketpeer
