#pragma once
// One accepted connection (a device or the monitor client), with its two block operations.
#include <QTcpSocket>

class ClientSocket : public QTcpSocket {
    Q_OBJECT
public:
    static constexpr int kBlockSize = 1024;
    static constexpr int kReadAttempts = 7;
    static constexpr int kReadWaitMs = 30;
    // Receive buffer bound of a device connection: a device that floods cannot grow memory.
    static constexpr qint64 kReadBufferSize = 64 * 1024;

    ClientSocket(qintptr socketDescriptor, QObject* parent);

    int lastReadLength = 0;

public slots:
    void readClient();
    // Sends the first iLen bytes (at most 1024) at once; returns the bytes accepted, or a
    // negative number when the connection is not open.
    int writeSocketBlock(const unsigned char* Buf, int iLen);
    // Takes what has arrived, at most min(maxLen, 1024) bytes; waits up to 7 x 30 ms for data
    // when nothing is waiting; 0 when nothing came.
    int readSocketBlock(unsigned char* Buf, int maxLen);
};
