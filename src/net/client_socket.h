#pragma once
// One accepted connection (a device or the monitor client), with its two block operations.
#include <QTcpSocket>

#include "net/socket_block.h"

class ClientSocket : public QTcpSocket {
    Q_OBJECT
public:
    static constexpr int kBlockSize = socketblock::kBlockSize;
    // Receive buffer bound of a device connection: a device that floods cannot grow memory.
    static constexpr qint64 kReadBufferSize = 64 * 1024;

    ClientSocket(qintptr socketDescriptor, QObject* parent);

    int lastReadLength = 0;
    // The peer as "address:port", kept from the accept on (it outlives the connection).
    const QString& peerText() const { return peer; }

public slots:
    void readClient();
    // Sends the first iLen bytes (at most 1024) at once; returns the bytes accepted, or a
    // negative number when the connection is not open or iLen is outside 0..1024.
    int writeSocketBlock(const unsigned char* Buf, int iLen);
    // Takes what has arrived, at most min(maxLen, 1024) bytes; waits up to 7 x 30 ms for data
    // when nothing is waiting; 0 when nothing came.
    int readSocketBlock(unsigned char* Buf, int maxLen);

private:
    QString peer;
};
