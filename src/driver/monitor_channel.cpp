#include "driver/monitor_channel.h"

#include <QTcpSocket>

namespace {
void writeRecord(QTcpSocket& socket, const MonitorRecord& record)
{
    socket.write(reinterpret_cast<const char*>(record.data()), MonitorRecord::kSize);
}
}  // namespace

void MonitorChannel::attach(QTcpSocket* socket, const MonitorRecord& greeting)
{
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
        if (monitorSocket != socket)
            socket->deleteLater();
    });
    if (monitorSocket && monitorSocket->state() == QAbstractSocket::UnconnectedState)
        monitorSocket->deleteLater();
    monitorSocket = socket;
    writeRecord(*socket, greeting);
}

void MonitorChannel::send(const MonitorRecord& record)
{
    if (!monitorSocket || monitorSocket->state() != QAbstractSocket::ConnectedState)
        return;
    if (monitorSocket->bytesToWrite() > kBacklogLimit)
        return;
    writeRecord(*monitorSocket, record);
}
