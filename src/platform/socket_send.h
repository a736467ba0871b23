#pragma once
// Handing bytes straight to the kernel's send buffer of a connected socket, in one call that
// never blocks.
#include <QtGlobal>

namespace socketsend {

// Sends up to len bytes on descriptor without waiting. Returns the bytes the kernel took (0 when
// its buffer is full or the call was interrupted), or -1 when the connection has failed.
int sendNow(qintptr descriptor, const char* data, int len);

}  // namespace socketsend
