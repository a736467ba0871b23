#include "net/simple_server.h"

#include <QtGlobal>

#include "net/client_socket.h"

SimpleServer::SimpleServer(qint32 port, QObject* parent, int backlog, const QHostAddress& address)
    : QTcpServer(parent)
{
    setListenBacklogSize(backlog);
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
    emit newConnect(new ClientSocket(socketDescriptor, this));
}
