#pragma once
// A device in front of a driver: it connects to the driver's device port, answers every read
// request with registers (or bits) that all hold one value, and keeps everything it received.
#include <QByteArray>
#include <QTcpSocket>

class FakeDevice {
public:
    explicit FakeDevice(quint16 registerValue = 42);
    bool connectTo(quint16 port);          // bounded wait for the connection
    bool connected() const { return socket.state() == QAbstractSocket::ConnectedState; }
    QString errorString() const { return socket.errorString(); }
    QByteArray received() const { return bytes; }
    int readRequests() const { return requests; }

private:
    void readFrames();
    QByteArray answerTo(const QByteArray& request) const;

    quint16 value;
    QTcpSocket socket;
    QByteArray bytes;     // everything received
    QByteArray pending;   // not yet cut into frames
    int requests = 0;
};
