#pragma once
// A listener that turns every accepted connection into a ClientSocket (its child) and
// announces it with newConnect.
#include <QTcpServer>

class ClientSocket;

class SimpleServer : public QTcpServer {
    Q_OBJECT
public:
    // Listens on all addresses on the low 16 bits of port with a backlog of 1; warns
    // "Failed to bind to port " when it cannot, followed by "Port N: REASON".
    SimpleServer(qint32 port, QObject* parent);

signals:
    void newConnect(ClientSocket* socket);

protected:
    void incomingConnection(qintptr socketDescriptor) override;
};
