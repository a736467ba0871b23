#include "net/qsocket_client.h"

#include <QSignalBlocker>
#include <QTcpSocket>

#include "net/connection_log.h"
#include "platform/socket_handle.h"
#include "platform/socket_options.h"

using connectionlog::Event;

QSocketClient::QSocketClient()
    : socket(new QTcpSocket(this)), status(tr("no connections!"))
{
    connect(socket, &QTcpSocket::connected, this, &QSocketClient::socketConnected);
    connect(socket, &QTcpSocket::errorOccurred, this, &QSocketClient::socketError);
    attemptLimit.setSingleShot(true);
    connect(&attemptLimit, &QTimer::timeout, this, &QSocketClient::attemptTimedOut);
}

void QSocketClient::openConnection(const QString& host, int port)
{
    const quint16 low16 = quint16(port & 0xFFFF);
    device = QStringLiteral("%1:%2").arg(host).arg(low16);
    attemptStart.start();
    attemptLimit.start((deadAfter > 0 ? deadAfter : socketoptions::kAttemptLimitWhenOff) * 1000);
    socket->connectToHost(host, low16);
}

bool QSocketClient::attemptUnderWay() const
{
    const QAbstractSocket::SocketState state = socket->state();
    return state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState;
}

qint64 QSocketClient::sinceAttemptStart() const
{
    return attemptStart.isValid() ? attemptStart.elapsed() : -1;
}

void QSocketClient::attemptTimedOut()
{
    if (!attemptUnderWay())
        return;
    socket->abort();
    status = tr("connect Failed! Error:%1 ").arg(errorNumber(QAbstractSocket::SocketTimeoutError));
    connectedFlag = 0;
    failed(QStringLiteral("no connection within %1 s").arg(attemptLimit.interval() / 1000));
}

void QSocketClient::failed(const QString& reason)
{
    connectionlog::note(Event::AttemptFailed,
                        QStringLiteral("connection attempt to the device at %1 failed: %2").arg(device, reason));
}

QAbstractSocket::SocketState QSocketClient::connectionState() const
{
    return link ? link->state() : socket->state();
}

qint64 QSocketClient::pendingBytes() const { return link ? link->bytesAvailable() : 0; }

int QSocketClient::sendBlock(const char* data, int len)
{
    if (connectionState() == QAbstractSocket::UnconnectedState)
        return -3;
    return link ? link->writeSocketBlock(reinterpret_cast<const unsigned char*>(data), len) : -1;
}

int QSocketClient::receiveBlock(char* buffer, int maxLen)
{
    if (!link)
        return 0;
    const int n = link->readSocketBlock(reinterpret_cast<unsigned char*>(buffer), maxLen);
    if (n > 0)
        lastReadLength = n;
    return n;
}

// A connection attempt still under way is dropped at once; an open connection is closed after
// its unsent bytes, and the close is reported once, when it has finished.
void QSocketClient::closeConnection()
{
    wasConnected = false;  // a close asked for is no loss
    attemptLimit.stop();
    socket->abort();  // an attempt under way is dropped
    if (link && link->state() == QAbstractSocket::ConnectedState && link->bytesToWrite() > 0) {
        link->close();  // socketConnectionClosed finishes once the unsent bytes are out
        connectedFlag = 0;
        return;
    }
    dropLink();
    socketClosed();
    connectedFlag = 0;
}

int QSocketClient::errorNumber(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return 0;
    case QAbstractSocket::HostNotFoundError: return 1;
    default: return 2;
    }
}

// Before the toolkit's socket has read anything, the connection moves to a handle of the link's
// own, and the toolkit's socket lets go of its handle without a word.
void QSocketClient::socketConnected()
{
    attemptLimit.stop();
    const std::intptr_t handle = sockethandle::duplicate(socket->socketDescriptor());
    {
        const QSignalBlocker quiet(socket);
        socket->abort();
    }
    if (handle == sockethandle::kNone) {
        status = tr("connect Failed! Error:%1 ").arg(errorNumber(QAbstractSocket::UnknownSocketError));
        connectedFlag = 0;
        failed(QStringLiteral("no handle left for the connection"));
        return;
    }
    dropLink();
    link = new ClientSocket(handle, this);
    connect(link, &ClientSocket::readyRead, this, &QSocketClient::readyRead);
    connect(link, &ClientSocket::disconnected, this, &QSocketClient::socketConnectionClosed);
    status = tr("connect successed!");
    connectedFlag = 1;
    wasConnected = true;
    socketoptions::setDeadAfter(link->socketDescriptor(), deadAfter);
    connectionlog::note(Event::Connected, QStringLiteral("connected to the device at %1").arg(device));
}

// A link that has ended goes later: its ending may be under way in its own call.
void QSocketClient::dropLink()
{
    if (!link)
        return;
    link->disconnect(this);
    link->abort();
    link->deleteLater();
    link = nullptr;
}

// A remote close is reported by disconnected() as a closed connection, and an empty bounded
// wait for data is no failure of the connection.
void QSocketClient::socketError(QAbstractSocket::SocketError error)
{
    if (error == QAbstractSocket::RemoteHostClosedError || error == QAbstractSocket::SocketTimeoutError)
        return;
    if (!wasConnected) {
        attemptLimit.stop();
        failed(socket->errorString());
    }
    status = tr("connect Failed! Error:%1 ").arg(errorNumber(error));
    connectedFlag = 0;
}

void QSocketClient::socketConnectionClosed()
{
    const QAbstractSocket::SocketError error = link->error();
    const QString errorText = link->errorString();
    dropLink();
    if (!wasConnected) {  // a close asked for has finished
        socketClosed();
        return;
    }
    status = tr("connection closed!");
    connectedFlag = 0;
    wasConnected = false;
    QString reason;
    if (connectionlog::endedAsDead(error))
        reason = QStringLiteral("dead: %1 (deadAfter %2 s)").arg(errorText).arg(deadAfter);
    else if (error == QAbstractSocket::RemoteHostClosedError)
        reason = QStringLiteral("closed by the device");
    else
        reason = errorText;
    connectionlog::note(Event::Lost, QStringLiteral("connection to the device at %1 lost: %2").arg(device, reason));
}

void QSocketClient::socketClosed()
{
    status = tr("connection closed2!");
    connectedFlag = 0;
}
