#include "platform/socket_options.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace socketoptions {

namespace {

constexpr int kMaxProbes = 127;

bool set(int fd, int level, int name, int value)
{
    return ::setsockopt(fd, level, name, &value, sizeof value) == 0;
}

}  // namespace

// The first probe goes out after half the time without a sign of life, then one every second;
// the connection ends when deadAfterSeconds have passed since the peer was last heard, whether
// the probes or sent data went unanswered.
bool setDeadAfter(Descriptor descriptor, int deadAfterSeconds)
{
    if (deadAfterSeconds <= 0)
        return true;
    const int fd = int(descriptor);
    const int idle = deadAfterSeconds / 2 > 0 ? deadAfterSeconds / 2 : 1;
    const int interval = 1;
    // The user time-out ends the probing before the count runs out (the system allows 127 at most).
    const int probes = deadAfterSeconds < kMaxProbes ? deadAfterSeconds : kMaxProbes;
    bool ok = set(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    ok = set(fd, IPPROTO_TCP, TCP_KEEPIDLE, idle) && ok;
    ok = set(fd, IPPROTO_TCP, TCP_KEEPINTVL, interval) && ok;
    ok = set(fd, IPPROTO_TCP, TCP_KEEPCNT, probes) && ok;
    ok = set(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, deadAfterSeconds * 1000) && ok;
    return ok;
}

}  // namespace socketoptions
