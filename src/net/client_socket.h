#pragma once
// One device connection, on the connection's native socket: a read takes what arrived in one
// system call and a block is sent in one, with no socket class of the toolkit between. The
// driver's block reads and writes are its only users, so it does what they need and no more.
#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <cstdint>
#include <vector>

class SocketWatch;

class ClientSocket : public QObject {
    Q_OBJECT
public:
    static constexpr int kBlockSize = 1024;
    // Receive buffer bound (of monitor connections too): a peer that floods cannot grow memory;
    // reading pauses while it is full.
    static constexpr qint64 kReadBufferSize = 64 * 1024;
    // Bytes that may wait unsent for a peer that does not read; more are refused.
    static constexpr qint64 kMaxQueued = 64 * 1024;

    // Takes over a connected native socket (non-blocking, as the toolkit's listener and
    // connections make them) and closes it when it goes.
    ClientSocket(std::intptr_t socketDescriptor, QObject* parent);
    ~ClientSocket() override;

    int lastReadLength = 0;
    // The peer as "address:port", kept from the start on (it outlives the connection).
    const QString& peerText() const { return peer; }
    QHostAddress peerAddress() const { return address; }
    quint16 peerPort() const { return port; }

    // ConnectedState; ClosingState while a close asked for waits for unsent bytes; UnconnectedState.
    QAbstractSocket::SocketState state() const { return socketState; }
    // The native socket while the connection is open, -1 afterwards.
    std::intptr_t socketDescriptor() const;
    // Why the connection ended: RemoteHostClosedError for a close or reset by the peer,
    // SocketTimeoutError when the system gave the peer up, NetworkError for other failures.
    QAbstractSocket::SocketError error() const { return socketError; }
    QString errorString() const { return errorText; }
    qint64 bytesAvailable() const { return qint64(readTo - readFrom); }
    qint64 bytesToWrite() const { return qint64(unsent.size() - sentFrom); }
    // The first bytes waiting (at most n), left in place for the next read.
    QByteArray peek(int n) const;

    // Sends the first iLen bytes (at most kBlockSize) at once: straight to the kernel when nothing
    // waits unsent, what it does not take queued behind. Returns the bytes accepted: 0 while
    // kMaxQueued bytes or more wait (the block is refused whole); -1 when iLen is outside
    // 0..kBlockSize or the connection is not open.
    int writeSocketBlock(const unsigned char* Buf, int iLen);
    // Takes what has arrived, at most min(maxLen, kBlockSize) bytes (the rest stays for the next
    // read); waits up to 7 x 30 ms for data when nothing is waiting; 0 when nothing came. Sets
    // lastReadLength when something was read.
    int readSocketBlock(unsigned char* Buf, int maxLen);

    // Closes at once; unsent bytes are dropped. disconnected() follows when it was open.
    void abort();
    // Closes once the unsent bytes are out (ClosingState until then); disconnected() follows.
    void close();

signals:
    void readyRead();
    void disconnected();

private:
    void receive();
    void sendQueued();
    // Takes in what the native socket holds now; false when the connection has ended.
    bool fill();
    void end(QAbstractSocket::SocketError error, const QString& text);
    void release();

    std::intptr_t handle;
    SocketWatch* readNotifier = nullptr;
    SocketWatch* writeNotifier = nullptr;
    bool readPaused = false;  // the read notifier is off while the receive buffer is full
    QAbstractSocket::SocketState socketState = QAbstractSocket::ConnectedState;
    QAbstractSocket::SocketError socketError = QAbstractSocket::UnknownSocketError;
    QString errorText;
    QHostAddress address;
    quint16 port = 0;
    QString peer;
    // Bytes received and not yet read: received[readFrom..readTo); bytes queued: unsent[sentFrom..].
    std::vector<char> received;
    std::size_t readFrom = 0;
    std::size_t readTo = 0;
    std::vector<char> unsent;
    std::size_t sentFrom = 0;
};
