#include "net/simple_server.h"

#include <QTcpSocket>
#include <QTimer>
#include <QtGlobal>

#include "net/client_socket.h"
#include "platform/log_limit.h"

SimpleServer::SimpleServer(qint32 port, QObject* parent, Serves serves, const QHostAddress& address)
    : QTcpServer(parent), serves(serves)
{
    setListenBacklogSize(serves == Serves::Devices ? kDeviceBacklog : kMonitorBacklog);
    connect(this, &QTcpServer::acceptError, this, &SimpleServer::acceptFailed);
    if (address.isNull())
        return;
    const quint16 portNumber = quint16(port & 0xFFFF);
    if (!listen(address, portNumber)) {
        qWarning("Failed to bind to port ");
        qWarning("Port %u: %s", unsigned(portNumber), qUtf8Printable(errorString()));
    }
}

void SimpleServer::incomingConnection(qintptr socketDescriptor)
{
    if (serves == Serves::Devices) {
        emit newConnect(new ClientSocket(socketDescriptor, this));
        return;
    }
    // The driver never reads what a monitor client sends: the bound keeps a client that floods
    // from growing memory.
    auto* socket = new QTcpSocket(this);
    socket->setReadBufferSize(ClientSocket::kReadBufferSize);
    socket->setSocketDescriptor(socketDescriptor);
    emit newMonitor(socket);
}

void SimpleServer::acceptFailed(QAbstractSocket::SocketError)
{
    static LogLimit* const limit = new LogLimit(LogLimit::Warning, 1);  // kept to the end of the process
    limit->write(QStringLiteral("Port %1: accepting a connection failed (%2); accepting again in %3 ms")
                     .arg(serverPort())
                     .arg(errorString())
                     .arg(kAcceptRetryMs));
    QTimer::singleShot(kAcceptRetryMs, this, [this] { resumeAccepting(); });
}
