#pragma once
// Dead-link detection on one TCP connection, on its native descriptor, so that each system's
// platform layer implements it in its own way.
#include <cstdint>

namespace socketoptions {

using Descriptor = std::intptr_t;

// How long an outgoing connection attempt may take when deadAfter is 0, in seconds.
constexpr int kAttemptLimitWhenOff = 10;

// Turns on TCP keep-alive and a user time-out on a connected TCP socket, so that the system
// closes the connection (with a time-out error) when the peer has given no sign of life for about
// deadAfterSeconds: keep-alive probes test an idle link, the user time-out a link on which sent
// data stay unacknowledged. 0 or less leaves the socket as it is. False when the system refused an
// option (the socket then keeps what it had).
bool setDeadAfter(Descriptor descriptor, int deadAfterSeconds);

}  // namespace socketoptions
