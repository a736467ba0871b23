#include "net/qsocket_client.h"

#include <QTcpSocket>

QSocketClient::QSocketClient()
    : socket(new QTcpSocket(this)), status(tr("no connections!"))
{
    connect(socket, &QTcpSocket::connected, this, &QSocketClient::socketConnected);
    connect(socket, &QTcpSocket::readyRead, this, &QSocketClient::socketReadyRead);
    connect(socket, &QTcpSocket::errorOccurred, this, &QSocketClient::socketError);
    connect(socket, &QTcpSocket::disconnected, this, &QSocketClient::socketConnectionClosed);
}

void QSocketClient::openConnection(const QString& host, int port)
{
    socket->connectToHost(host, quint16(port & 0xFFFF));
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
    status = tr("connect successed!");
    connectedFlag = 1;
}

void QSocketClient::socketReadyRead() { emit readyRead(); }

// A remote close is reported by disconnected() as a closed connection, and an empty bounded
// wait for data is no failure of the connection.
void QSocketClient::socketError(QAbstractSocket::SocketError error)
{
    if (error == QAbstractSocket::RemoteHostClosedError || error == QAbstractSocket::SocketTimeoutError)
        return;
    status = tr("connect Failed! Error:%1 ").arg(errorNumber(error));
    connectedFlag = 0;
}

void QSocketClient::socketConnectionClosed()
{
    status = tr("connection closed!");
    connectedFlag = 0;
}

void QSocketClient::socketClosed()
{
    status = tr("connection closed2!");
    connectedFlag = 0;
}
