#include "net/client_socket.h"

#include <algorithm>
#include <cstring>

#include "net/connection_log.h"
#include "platform/readable_wait.h"
#include "platform/socket_handle.h"
#include "platform/socket_watch.h"
#include "platform/socket_peer.h"
#include "platform/socket_receive.h"
#include "platform/socket_send.h"

namespace {
// Room taken from the kernel per read, and the step in which the receive buffer grows: an answer
// fits many times over.
constexpr std::size_t kReadChunk = 4096;
}  // namespace

ClientSocket::ClientSocket(std::intptr_t socketDescriptor, QObject* parent)
    : QObject(parent), handle(socketDescriptor), received(kReadChunk)
{
    const socketpeer::Peer far = socketpeer::peerOf(handle);
    address = QHostAddress(QString::fromStdString(far.address));
    port = far.port;
    peer = connectionlog::endpoint(address, port);
    readNotifier = new SocketWatch(handle, QSocketNotifier::Read, [this] { receive(); }, this);
    writeNotifier = new SocketWatch(handle, QSocketNotifier::Write, [this] { sendQueued(); }, this);
    writeNotifier->setEnabled(false);
}

ClientSocket::~ClientSocket() { release(); }

std::intptr_t ClientSocket::socketDescriptor() const
{
    return socketState == QAbstractSocket::UnconnectedState ? -1 : handle;
}

QByteArray ClientSocket::peek(int n) const
{
    return QByteArray(received.data() + readFrom, int(std::min<qint64>(std::max(n, 0), bytesAvailable())));
}

void ClientSocket::receive()
{
    const qint64 before = bytesAvailable();
    if (fill() && bytesAvailable() > before)
        emit readyRead();
}

bool ClientSocket::fill()
{
    if (socketState == QAbstractSocket::UnconnectedState)
        return false;
    if (readFrom == readTo) {
        readFrom = readTo = 0;
    } else if (readFrom > 0 && received.size() - readTo < kReadChunk) {
        std::memmove(received.data(), received.data() + readFrom, readTo - readFrom);
        readTo -= readFrom;
        readFrom = 0;
    }
    if (received.size() - readTo < kReadChunk && received.size() < std::size_t(kReadBufferSize))
        received.resize(std::min(received.size() + kReadChunk, std::size_t(kReadBufferSize)));
    const std::size_t room = received.size() - readTo;
    if (room == 0) {
        // Full: the kernel keeps the rest (and the peer's sending slows) until the driver reads.
        readNotifier->setEnabled(false);
        readPaused = true;
        return true;
    }
    const int got = socketreceive::receiveNow(handle, received.data() + readTo, int(room));
    if (got > 0) {
        readTo += std::size_t(got);
        return true;
    }
    switch (got) {
    case socketreceive::kNothing:
        return true;
    case socketreceive::kPeerClosed:
        end(QAbstractSocket::RemoteHostClosedError, QStringLiteral("The remote host closed the connection"));
        return false;
    case socketreceive::kTimedOut:
        end(QAbstractSocket::SocketTimeoutError, QStringLiteral("Network operation timed out"));
        return false;
    default:
        end(QAbstractSocket::NetworkError, QStringLiteral("Error while reading"));
        return false;
    }
}

int ClientSocket::readSocketBlock(unsigned char* Buf, int maxLen)
{
    if (maxLen <= 0)
        return 0;
    if (bytesAvailable() == 0 && socketState == QAbstractSocket::ConnectedState
        && socketwait::waitReadable(handle) != socketwait::Readiness::Nothing)
        fill();  // takes what arrived, or notices the end
    const int n = int(std::min<qint64>(bytesAvailable(), std::min(maxLen, kBlockSize)));
    if (n == 0)
        return 0;
    std::memcpy(Buf, received.data() + readFrom, std::size_t(n));
    readFrom += std::size_t(n);
    if (readPaused && readNotifier) {
        readPaused = false;
        readNotifier->setEnabled(true);
    }
    lastReadLength = n;
    return n;
}

int ClientSocket::writeSocketBlock(const unsigned char* Buf, int iLen)
{
    if (iLen < 0 || iLen > kBlockSize || socketState != QAbstractSocket::ConnectedState)
        return -1;
    // A peer that has not read what waits already gets nothing more until it does.
    if (bytesToWrite() >= kMaxQueued)
        return 0;
    const char* data = reinterpret_cast<const char*>(Buf);
    int sent = 0;
    // Bytes queued earlier go first, so a block joins the queue behind them. A failed send
    // leaves the connection to the read side, which learns from the system why it ended.
    if (bytesToWrite() == 0) {
        sent = socketsend::sendNow(handle, data, iLen);
        if (sent == iLen || sent < 0)
            return sent;
    }
    unsent.insert(unsent.end(), data + sent, data + iLen);
    writeNotifier->setEnabled(true);
    return iLen;
}

void ClientSocket::sendQueued()
{
    const int sent = socketsend::sendNow(handle, unsent.data() + sentFrom, int(unsent.size() - sentFrom));
    if (sent > 0)
        sentFrom += std::size_t(sent);
    if (sent < 0 || sentFrom == unsent.size()) {
        unsent.clear();
        sentFrom = 0;
        writeNotifier->setEnabled(false);
        if (socketState == QAbstractSocket::ClosingState) {
            release();
            emit disconnected();
        }
    }
}

void ClientSocket::abort()
{
    if (socketState == QAbstractSocket::UnconnectedState)
        return;
    release();
    emit disconnected();
}

void ClientSocket::close()
{
    if (socketState != QAbstractSocket::ConnectedState)
        return;
    if (bytesToWrite() > 0) {
        socketState = QAbstractSocket::ClosingState;
        return;
    }
    release();
    emit disconnected();
}

void ClientSocket::end(QAbstractSocket::SocketError error, const QString& text)
{
    if (socketState == QAbstractSocket::UnconnectedState)
        return;
    socketError = error;
    errorText = text;
    release();
    emit disconnected();
}

// The notifiers are turned off before the socket closes, so that no event loop watches a
// number the system may give out again, and go later: one of them may be delivering now.
void ClientSocket::release()
{
    if (socketState == QAbstractSocket::UnconnectedState)
        return;
    socketState = QAbstractSocket::UnconnectedState;
    for (SocketWatch* notifier : {readNotifier, writeNotifier}) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    readNotifier = writeNotifier = nullptr;
    sockethandle::close(handle);
    unsent.clear();
    sentFrom = 0;
}
