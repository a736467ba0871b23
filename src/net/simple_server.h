#pragma once
// A listener that turns every accepted connection into an object of its own (its child) and
// announces it: a device connection as a ClientSocket with newConnect, a monitor client as a
// QTcpSocket with newMonitor.
#include <QHostAddress>
#include <QTcpServer>

class ClientSocket;
class QTcpSocket;

class SimpleServer : public QTcpServer {
    Q_OBJECT
public:
    enum class Serves { Monitor, Devices };
    // The monitor listener's queue; the device listener's takes a burst of devices at once.
    static constexpr int kMonitorBacklog = 1;
    static constexpr int kDeviceBacklog = 128;
    // After a failed accept (no descriptor left, for instance) the toolkit stops accepting; the
    // listener takes up accepting again after this pause.
    static constexpr int kAcceptRetryMs = 1000;

    // Listens on address (all addresses unless given) on the low 16 bits of port with the
    // backlog of what it serves; warns "Failed to bind to port " when it cannot, followed by
    // "Port N: REASON". A null address listens nowhere (the setting that named it was warned
    // about).
    SimpleServer(qint32 port, QObject* parent, Serves serves = Serves::Monitor,
                 const QHostAddress& address = QHostAddress::Any);

signals:
    void newConnect(ClientSocket* socket);
    void newMonitor(QTcpSocket* socket);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void acceptFailed(QAbstractSocket::SocketError error);

    Serves serves;
};
