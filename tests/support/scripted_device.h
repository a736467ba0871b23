#pragma once
// A Modbus TCP device played by the test on 127.0.0.1: it accepts the driver's connection, cuts
// what arrives into frames by their length field, and answers as the test says.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

class ScriptedDevice : public QObject {
public:
    ScriptedDevice();  // listens on a port the system chooses
    ~ScriptedDevice() override;

    quint16 port() const { return chosenPort; }
    // Stops listening and drops the connection; listen() opens the same port again.
    void close();
    bool listen();
    void dropConnection();

    bool connected() const;
    int connectionsAccepted() const { return accepted; }
    void send(const QByteArray& bytes);

    // Every frame received, in order, cut by its length field (bytes 4-5).
    QList<QByteArray> frames;
    // When set, called for every frame received; a non-empty result is sent back at once.
    std::function<QByteArray(const QByteArray& frame)> responder;

private:
    void takeConnection();
    void readFrames();

    bool applicationReady;  // first: sockets need the application object before they exist
    QTcpServer server;
    QPointer<QTcpSocket> client;
    QByteArray partial;
    quint16 chosenPort = 0;
    int accepted = 0;
};

// The answer to a read request: its transaction bytes and unit, its function code, the byte
// count and data.
QByteArray readAnswer(const QByteArray& request, const QByteArray& data);
// An answer that carries byte 0 = tag and function code `function`, with data.
QByteArray answerFrame(quint8 tag, quint8 function, const QByteArray& data);
