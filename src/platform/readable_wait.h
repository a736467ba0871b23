#pragma once
// The bounded wait for data of the block reads on device connections, on the connection's native
// socket, in plain C++: both sides build it without Qt.
#include <cstdint>

using NativeSocket = std::intptr_t;  // a file descriptor on Linux, a SOCKET on Windows

namespace socketwait {

constexpr int kAttempts = 7;
constexpr int kWaitMs = 30;

enum class Readiness {
    Data,     // bytes can be read now
    Nothing,  // none came
    Closed,   // the peer ended the connection, or it failed: nothing will come
};

// One attempt: Data or Closed when that holds now; otherwise waits waitMs. On Linux the wait
// ends early when data arrive; on Windows it is a plain Sleep and the next attempt looks again.
Readiness awaitReadable(NativeSocket socket, int waitMs);

// Up to kAttempts attempts of kWaitMs each; returns as soon as one finds Data or Closed.
Readiness waitReadable(NativeSocket socket);

}  // namespace socketwait
