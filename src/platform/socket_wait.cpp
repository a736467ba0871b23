#include "platform/socket_wait.h"

#include <QAbstractSocket>

namespace socketwait {

qint64 waitForData(QAbstractSocket& socket)
{
    if (socket.bytesAvailable() == 0 && socket.state() == QAbstractSocket::ConnectedState &&
        waitReadable(NativeSocket(socket.socketDescriptor())) != Readiness::Nothing)
        socket.waitForReadyRead(0);  // takes what the native socket holds, or notices its end
    return socket.bytesAvailable();
}

}  // namespace socketwait
