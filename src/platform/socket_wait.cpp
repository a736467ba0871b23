#include "platform/socket_wait.h"

#include <QAbstractSocket>

namespace socketwait {

qint64 waitForData(QAbstractSocket& socket)
{
    for (int attempt = 0; attempt < kAttempts && socket.bytesAvailable() == 0; ++attempt) {
        if (!socket.waitForReadyRead(kWaitMs) && socket.state() != QAbstractSocket::ConnectedState)
            break;
    }
    return socket.bytesAvailable();
}

}  // namespace socketwait
