#include "platform/socket_handle.h"

#include <fcntl.h>
#include <unistd.h>

namespace sockethandle {

std::intptr_t duplicate(std::intptr_t socket)
{
    const int copy = ::fcntl(int(socket), F_DUPFD_CLOEXEC, 0);
    return copy < 0 ? kNone : copy;
}

void close(std::intptr_t socket) { ::close(int(socket)); }

}  // namespace sockethandle
