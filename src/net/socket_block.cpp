#include "net/socket_block.h"

#include <QAbstractSocket>
#include <algorithm>

#include "platform/socket_send.h"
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
    // A peer that has not read what waits already gets nothing more until it does.
    if (socket.bytesToWrite() >= kMaxQueued)
        return 0;
    int sent = 0;
    // With nothing queued in the socket's own buffer the block goes straight to the kernel in one
    // call; bytes queued earlier go first, so the rest joins the queue behind them.
    if (socket.state() == QAbstractSocket::ConnectedState && socket.bytesToWrite() == 0) {
        sent = socketsend::sendNow(socket.socketDescriptor(), data, len);
        if (sent == len || sent < 0)
            return sent;
    }
    // What the kernel did not take waits in the socket's buffer, which its write notifier empties.
    const qint64 queued = socket.write(data + sent, len - sent);
    socket.flush();
    if (queued < 0)
        return sent > 0 ? sent : -1;
    return sent + int(queued);
}

}  // namespace socketblock
