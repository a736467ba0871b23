#pragma once
// Handing bytes straight to the kernel's send buffer of a connected socket, in one call that
// never blocks, on the connection's native socket. Plain C++: both sides build it without Qt.
#include <cstdint>

namespace socketsend {

// Sends up to len bytes on the native socket (a descriptor on Linux, a non-blocking SOCKET on
// Windows) without waiting. Returns the bytes the system took (0 when its buffer is full or the
// call was interrupted), or -1 when the connection has failed.
int sendNow(std::intptr_t socket, const char* data, int len);

}  // namespace socketsend
