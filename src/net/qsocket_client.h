#pragma once
// regbridge-lw's one outgoing device connection, with a status text that follows its events.
// The toolkit's socket makes the connection (host lookup, attempt, its errors); the connection
// made is handed over to a ClientSocket, which reads and writes it on its native socket.
#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include "net/client_socket.h"

class QTcpSocket;

class QSocketClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kBlockSize = ClientSocket::kBlockSize;
    QSocketClient();

    // Seconds without a sign of life after which the connection counts as dead and is closed
    // (0: the system's own detection only); a connection attempt ends after that long at the
    // latest (socketoptions::kAttemptLimitWhenOff seconds when 0). Takes effect from the next attempt on.
    void setDeadAfter(int seconds) { deadAfter = seconds; }
    // Starts an attempt. It ends by success, by failure, or after the attempt limit, when it is
    // dropped with the status text of a failure.
    void openConnection(const QString& host, int port);
    // Host lookup or connecting under way.
    bool attemptUnderWay() const;
    // Milliseconds since the last attempt started; -1 before the first.
    qint64 sinceAttemptStart() const;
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
    void socketError(QAbstractSocket::SocketError error);
    void socketConnectionClosed();
    void socketClosed();

private:
    void attemptTimedOut();
    void failed(const QString& reason);
    void dropLink();

    QTcpSocket* socket;       // the attempts
    ClientSocket* link = nullptr;  // the connection made, until it has ended
    QString status;
    int connectedFlag = 0;
    int deadAfter = 0;
    QString device;           // "host:port" of the last attempt, for the log
    bool wasConnected = false;  // the connection that is now closing had been made
    QElapsedTimer attemptStart;
    QTimer attemptLimit;
};
