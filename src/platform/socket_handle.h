#pragma once
// The native socket of a connection as a handle of the driver's own. Plain C++: both sides build
// it without Qt.
#include <cstdint>

namespace sockethandle {

constexpr std::intptr_t kNone = -1;

// A second handle on the same connection, which stays open when the first is closed; kNone when
// the system gives none.
std::intptr_t duplicate(std::intptr_t socket);

// Closes the handle (not the connection, while another handle on it stays open).
void close(std::intptr_t socket);

}  // namespace sockethandle
