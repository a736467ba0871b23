#include "net/qsocket_client.h"

#include <QTcpSocket>

#include "net/connection_log.h"
#include "platform/socket_options.h"

using connectionlog::Event;

QSocketClient::QSocketClient()
    : socket(new QTcpSocket(this)), status(tr("no connections!"))
{
    connect(socket, &QTcpSocket::connected, this, &QSocketClient::socketConnected);
    connect(socket, &QTcpSocket::readyRead, this, &QSocketClient::socketReadyRead);
    connect(socket, &QTcpSocket::errorOccurred, this, &QSocketClient::socketError);
    connect(socket, &QTcpSocket::disconnected, this, &QSocketClient::socketConnectionClosed);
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

QAbstractSocket::SocketState QSocketClient::connectionState() const { return socket->state(); }

qint64 QSocketClient::pendingBytes() const { return socket->bytesAvailable(); }

int QSocketClient::sendBlock(const char* data, int len)
{
    if (socket->state() == QAbstractSocket::UnconnectedState)
        return -3;
    return socketblock::write(*socket, data, len);
}

int QSocketClient::receiveBlock(char* buffer, int maxLen)
{
    return socketblock::read(*socket, buffer, maxLen, lastReadLength);
}

// A connection attempt still under way is dropped at once; an open connection is closed after
// its unsent bytes, and the close is reported once, when it has finished.
void QSocketClient::closeConnection()
{
    wasConnected = false;  // a close asked for is no loss
    attemptLimit.stop();
    const QAbstractSocket::SocketState state = socket->state();
    if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState)
        socket->abort();
    else
        socket->close();
    if (socket->state() == QAbstractSocket::ClosingState)
        connect(socket, &QTcpSocket::disconnected, this, &QSocketClient::socketClosed,
                static_cast<Qt::ConnectionType>(Qt::UniqueConnection | Qt::SingleShotConnection));
    else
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

void QSocketClient::socketConnected()
{
    attemptLimit.stop();
    status = tr("connect successed!");
    connectedFlag = 1;
    wasConnected = true;
    socketoptions::setDeadAfter(socket->socketDescriptor(), deadAfter);
    connectionlog::note(Event::Connected, QStringLiteral("connected to the device at %1").arg(device));
}

void QSocketClient::socketReadyRead() { emit readyRead(); }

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
    status = tr("connection closed!");
    connectedFlag = 0;
    if (!wasConnected)
        return;
    wasConnected = false;
    QString reason;
    if (connectionlog::endedAsDead(*socket))
        reason = QStringLiteral("dead: %1 (deadAfter %2 s)").arg(socket->errorString()).arg(deadAfter);
    else if (socket->error() == QAbstractSocket::RemoteHostClosedError)
        reason = QStringLiteral("closed by the device");
    else
        reason = socket->errorString();
    connectionlog::note(Event::Lost, QStringLiteral("connection to the device at %1 lost: %2").arg(device, reason));
}

void QSocketClient::socketClosed()
{
    status = tr("connection closed2!");
    connectedFlag = 0;
}
