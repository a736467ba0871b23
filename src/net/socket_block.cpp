#include "net/socket_block.h"

#include <QAbstractSocket>
#include <algorithm>

#include "platform/socket_wait.h"

namespace socketblock {

int read(QAbstractSocket& socket, char* buffer, int maxLen, int& lastReadLength)
{
    if (maxLen <= 0 || socketwait::waitForData(socket) == 0)
        return 0;
    const qint64 n = socket.read(buffer, std::min(maxLen, kBlockSize));
    if (n <= 0)
        return 0;
    lastReadLength = int(n);
    return int(n);
}

int write(QAbstractSocket& socket, const char* data, int len)
{
    if (len < 0 || len > kBlockSize || !socket.isWritable())
        return -1;
    const qint64 written = socket.write(data, len);
    socket.flush();
    return int(written);
}

}  // namespace socketblock
