/*
 * Plays the listening side of a Modbus TCP connection, one client at a time. Arriving bytes are
 * gathered in a buffer, cut into whole frames, recorded and handed to the responder, whose answer
 * goes back on the same socket. Connections and data are reported by signals, so the test must
 * keep its event loop running for anything to happen.
 */
#include "support/scripted_device.h"

#include <QTcpSocket>

#include "support/event_loop.h"

namespace {
constexpr int kHeaderBeforeCount = 6;  // transaction, protocol, length: the length counts the rest
}

ScriptedDevice::ScriptedDevice() : applicationReady((ensureApplication(), true))
{
    connect(&server, &QTcpServer::newConnection, this, &ScriptedDevice::takeConnection);
    server.listen(QHostAddress::LocalHost, 0);
    // Kept so that listen() can reopen the same port after close().
    chosenPort = server.serverPort();
}

ScriptedDevice::~ScriptedDevice() { close(); }

void ScriptedDevice::close()
{
    server.close();
    dropConnection();
}

bool ScriptedDevice::listen()
{
    return server.isListening() || server.listen(QHostAddress::LocalHost, chosenPort);
}

void ScriptedDevice::dropConnection()
{
    if (client) {
        // Disconnecting first means no readFrames() call can come from the old socket, which lives
        // on until deleteLater() is carried out.
        client->disconnect(this);
        client->abort();
        client->deleteLater();
    }
    client = nullptr;
    partial.clear();
}

bool ScriptedDevice::connected() const
{
    return client && client->state() == QAbstractSocket::ConnectedState;
}

void ScriptedDevice::send(const QByteArray& bytes)
{
    if (client) {
        client->write(bytes);
        client->flush();
    }
}

void ScriptedDevice::takeConnection()
{
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        dropConnection();
        client = socket;
        ++accepted;
        connect(socket, &QTcpSocket::readyRead, this, &ScriptedDevice::readFrames);
    }
}

void ScriptedDevice::readFrames()
{
    partial += client->readAll();
    while (partial.size() >= kHeaderBeforeCount) {
        // Length bytes 00 06 make a frame of 6 + 6 = 12 bytes.
        const int length = quint8(partial[4]) << 8 | quint8(partial[5]);
        if (partial.size() < kHeaderBeforeCount + length)
            return;
        const QByteArray frame = partial.left(kHeaderBeforeCount + length);
        // The frame leaves the buffer before the responder runs, because a responder may drop the
        // connection, which clears the buffer. send() then finds no client and does nothing.
        partial.remove(0, frame.size());
        frames << frame;
        if (responder) {
            const QByteArray answer = responder(frame);
            if (!answer.isEmpty())
                send(answer);
        }
    }
}

QByteArray answerFrame(quint8 tag, quint8 function, const QByteArray& data)
{
    QByteArray frame(9, '\0');
    frame[0] = char(tag);
    // The length counts unit, function, byte count and data: 4 data bytes give 7.
    frame[4] = char((3 + data.size()) >> 8);
    frame[5] = char(3 + data.size());
    frame[6] = 1;
    frame[7] = char(function);
    frame[8] = char(data.size());
    return frame + data;
}

QByteArray readAnswer(const QByteArray& request, const QByteArray& data)
{
    QByteArray frame = answerFrame(quint8(request[0]), quint8(request[7]), data);
    frame[1] = request[1];
    frame[6] = request[6];
    return frame;
}
