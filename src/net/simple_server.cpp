#include "net/simple_server.h"

#include <QtGlobal>

#include "net/client_socket.h"

SimpleServer::SimpleServer(qint32 port, QObject* parent)
    : QTcpServer(parent)
{
    setListenBacklogSize(1);
    if (!listen(QHostAddress::Any, quint16(port & 0xFFFF)))
        qWarning("Failed to bind to port ");
}

void SimpleServer::incomingConnection(qintptr socketDescriptor)
{
    emit newConnect(new ClientSocket(socketDescriptor, this));
}
