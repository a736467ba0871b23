#pragma once
// regbridge-lw's one outgoing device connection, with a status text that follows its events.
#include <QAbstractSocket>
#include <QObject>
#include <QString>

class QTcpSocket;

class QSocketClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kBlockSize = 1024;
    QSocketClient();

    void openConnection(const QString& host, int port);
    QAbstractSocket::SocketState connectionState() const;
    qint64 pendingBytes() const;
    int sendBlock(const char* data, int len);        // -3 when unconnected
    int receiveBlock(char* buffer, int maxLen);      // waits up to 7 x 30 ms when nothing waits
    void closeConnection();
    QString statusText() const { return status; }
    int isConnected() const { return connectedFlag; }
    int lastReadLength = 0;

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
