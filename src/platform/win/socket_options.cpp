#include "platform/socket_options.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <mstcpip.h>

namespace socketoptions {

namespace {

// Options of IPPROTO_TCP that the compiler's headers may lack, by their documented numbers.
constexpr int kMaxRetransmitSeconds = 5;  // TCP_MAXRT, Windows Vista on
constexpr int kKeepAliveProbes = 16;      // TCP_KEEPCNT, Windows 10 1703 on

bool set(SOCKET socket, int name, DWORD value)
{
    return setsockopt(socket, IPPROTO_TCP, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

}  // namespace

// As on Linux: the first probe goes out after half the time without a sign of life, then one
// every second, as many as end the connection when deadAfterSeconds have passed; data sent and
// not acknowledged for that long end it as well. Systems that cannot set the number of probes
// (before Windows 10 1703, and Wine) keep their own, 10.
bool setDeadAfter(Descriptor descriptor, int deadAfterSeconds)
{
    if (deadAfterSeconds <= 0)
        return true;
    const auto socket = SOCKET(descriptor);
    const int idle = deadAfterSeconds / 2 > 0 ? deadAfterSeconds / 2 : 1;
    tcp_keepalive keepAlive{1, ULONG(idle) * 1000, 1000};  // on, idle time and interval in ms
    DWORD returned = 0;
    bool ok = WSAIoctl(socket, SIO_KEEPALIVE_VALS, &keepAlive, sizeof keepAlive, nullptr, 0, &returned, nullptr,
                       nullptr) == 0;
    const int probes = deadAfterSeconds - idle > 0 ? deadAfterSeconds - idle : 1;
    ok = set(socket, kKeepAliveProbes, DWORD(probes)) && ok;
    ok = set(socket, kMaxRetransmitSeconds, DWORD(deadAfterSeconds)) && ok;
    return ok;
}

}  // namespace socketoptions
