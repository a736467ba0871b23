#pragma once
// Taking what a connected socket holds, in one call that never blocks, on the connection's
// native socket. Plain C++: both sides build it without Qt.
#include <cstdint>

namespace socketreceive {

// What receiveNow returns besides a count of bytes.
constexpr int kPeerClosed = 0;  // the peer closed or reset the connection
constexpr int kNothing = -1;    // nothing waits now (or the call was interrupted)
constexpr int kTimedOut = -2;   // the system gave the peer up: keep-alive probes or user time-out ran out
constexpr int kFailed = -3;     // any other failure of the connection

// Reads up to len (> 0) bytes on the native socket (a descriptor on Linux, a SOCKET on Windows)
// without waiting: the bytes read, or one of the outcomes above.
int receiveNow(std::intptr_t socket, char* buffer, int len);

}  // namespace socketreceive
