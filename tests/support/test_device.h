#pragma once
// A field device for process tests: it connects to a driver's device port, answers every read
// request from its register model and keeps the control writes it receives. It works in the
// test's event loop (waitUntil).
#include <QByteArray>
#include <QList>
#include <QTcpSocket>
#include <map>

class TestDevice {
public:
    // How the answers fill their length field: with 6 as in the request (what regbridge's devices
    // do), or with the standard count of the bytes that follow it.
    enum class Length { EchoSix, Standard };

    explicit TestDevice(Length length = Length::EchoSix);

    // Connects to 127.0.0.1:port from `from` (any local address unless given), trying again
    // until the driver listens or timeoutMs have passed.
    bool connectTo(quint16 port, int timeoutMs = 10000, const QHostAddress& from = QHostAddress());
    bool connected() const { return socket.state() == QAbstractSocket::ConnectedState; }
    quint16 localPort() const { return socket.localPort(); }

    bool silent = false;  // takes the requests but answers none

    // The model, by address; absent entries read as 0.
    std::map<int, quint16> holding, input;
    std::map<int, bool> coils, discrete;

    QList<QByteArray> requests;  // read requests received, in order
    QList<qint64> requestTimes;  // when each of them arrived: monotonic clock, ns
    QList<QByteArray> writes;    // every other frame received (control writes)

private:
    void take();
    QByteArray answer(const QByteArray& request) const;

    Length length;
    QTcpSocket socket;
    QByteArray pending;
};
