#pragma once
// A listener on 127.0.0.1 (a port of its own) that adopts every accepted connection as a
// ClientSocket, its child, as the driver's device listener does.
#include <QList>
#include <QPointer>
#include <QTcpServer>

#include "net/client_socket.h"

class DeviceListener : public QTcpServer {
public:
    DeviceListener();
    quint16 port() const { return serverPort(); }
    // The connections accepted so far, in accept order.
    QList<QPointer<ClientSocket>> accepted;

protected:
    void incomingConnection(qintptr socketDescriptor) override;
};
