#pragma once
// regbridge-lw's one outgoing device connection, with a status text that follows its events.
#include <QAbstractSocket>
#include <QObject>
#include <QString>

#include "net/socket_block.h"

class QTcpSocket;

class QSocketClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kBlockSize = socketblock::kBlockSize;
    QSocketClient();

    void openConnection(const QString& host, int port);
    QAbstractSocket::SocketState connectionState() const;
    qint64 pendingBytes() const;
    // Writes at most 1024 bytes at once; -3 when unconnected, -1 when longer or refused.
    int sendBlock(const char* data, int len);
    int receiveBlock(char* buffer, int maxLen);      // waits up to 7 x 30 ms when nothing waits
    void closeConnection();
    QString statusText() const { return status; }
    int isConnected() const { return connectedFlag; }
    int lastReadLength = 0;

    // The number a failed connection reports in its status text: 0 refused, 1 host not found,
    // 2 any other error.
    static int errorNumber(QAbstractSocket::SocketError error);

signals:
    void readyRead();

private slots:
    void socketConnected();
    void socketReadyRead();
    void socketError(QAbstractSocket::SocketError error);
    void socketConnectionClosed();
    void socketClosed();

private:
    QTcpSocket* socket;
    QString status;
    int connectedFlag = 0;
};
