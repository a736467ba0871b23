// regbridge's list of device connections: admission (deviceAllow, the limit, dead-link
// detection), closings, and the head connection that stays silent while others wait.
#include "engine/modbus_driver.h"
#include "net/client_socket.h"
#include "net/connection_log.h"
#include "platform/socket_options.h"

using connectionlog::Event;

void ModbusDriver::setDeviceAllow(const QString& text)
{
    if (text.trimmed().isEmpty())
        deviceAllow.reset();
    else
        deviceAllow = parseAddressList(text);
}

bool ModbusDriver::addConnection(ClientSocket* socket)
{
    if (deviceAllow && !deviceAllow->contains(socket->peerAddress())) {
        refuse(socket, QStringLiteral("its address is not in deviceAllow"), false);
        return false;
    }
    if (connections.size() >= kMaxConnections) {
        refuse(socket, QStringLiteral("the driver serves %1 device connections already").arg(kMaxConnections), true);
        return false;
    }
    socketoptions::setDeadAfter(socket->socketDescriptor(), config.deadAfter);
    connections.append(socket);
    connectionlog::note(Event::Accepted, QStringLiteral("device connection from %1 accepted, number %2 in the list")
                                             .arg(socket->peerText())
                                             .arg(connections.size()));
    return true;
}

void ModbusDriver::refuse(ClientSocket* socket, const QString& reason, bool overLimit)
{
    connectionlog::note(overLimit ? Event::RefusedOverLimit : Event::RefusedNotAllowed,
                        QStringLiteral("device connection from %1 refused: %2").arg(socket->peerText(), reason));
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
}

void ModbusDriver::onConnectionClosed(ClientSocket* socket)
{
    // A closing reported again, or of a connection no longer listed, tells nothing new.
    const bool listed = connections.removeAll(socket) > 0;
    if (listed && connectionlog::endedAsDead(socket->error()))
        connectionlog::note(Event::ClosedDead,
                            QStringLiteral("device connection from %1 closed as dead: %2 (deadAfter %3 s)")
                                .arg(socket->peerText(), socket->errorString())
                                .arg(config.deadAfter));
    else if (listed)
        connectionlog::note(Event::ClosedByPeer,
                            QStringLiteral("device connection from %1 closed by the peer").arg(socket->peerText()));
    // Nothing else refers to a closed connection once it is out of the list; currentSocket
    // becomes null when the object goes.
    socket->deleteLater();
}

void ModbusDriver::closeSilentHead()
{
    ClientSocket* head = connections.isEmpty() ? nullptr : connections.first().data();
    // Silence counts only while a plan is polled and others wait behind the head.
    const bool othersWait = connections.size() > 1 && requestCount > 0;
    if (head != headWatch.head || !othersWait || !headWatch.othersWaited) {
        headWatch.head = head;
        headWatch.othersWaited = othersWait;
        headWatch.quiet.start();
        return;
    }
    if (config.silentAfter <= 0 || headWatch.quiet.elapsed() < qint64(config.silentAfter) * 1000)
        return;
    connectionlog::note(Event::ClosedSilent,
                        QStringLiteral("device connection from %1 closed as silent: no answer for %2 s "
                                       "while %3 other connection%4 waited behind it")
                            .arg(head->peerText())
                            .arg(config.silentAfter)
                            .arg(connections.size() - 1)
                            .arg(connections.size() == 2 ? "" : "s"));
    connections.removeFirst();
    head->disconnect();
    head->abort();
    head->deleteLater();
    if (lastSent == cursor)
        waitTicks = 3;  // the request it left unanswered is abandoned at the next visit
}

void ModbusDriver::noteAnswer()
{
    if (currentSocket && currentSocket == headWatch.head)
        headWatch.quiet.start();
}
