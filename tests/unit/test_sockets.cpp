#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "net/client_socket.h"
#include "net/simple_server.h"
#include "support/event_loop.h"
#include "support/warning_capture.h"

namespace {

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QByteArray pattern(int length)
{
    QByteArray out(length, '\0');
    for (int i = 0; i < length; ++i)
        out[i] = char(i % 251);
    return out;
}

// A listener on a free port with one accepted connection from a plain socket on loopback.
class SocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        port = freePort();
        server = std::make_unique<SimpleServer>(port, nullptr, SimpleServer::Serves::Devices);
        ASSERT_TRUE(server->isListening());
        accepted = connectPeer(*server, port);
        ASSERT_NE(accepted, nullptr);
    }

    ClientSocket* connectPeer(SimpleServer& listener, quint16 target)
    {
        ClientSocket* announced = nullptr;
        QObject::connect(&listener, &SimpleServer::newConnect, [&](ClientSocket* s) { announced = s; });
        peer.connectToHost(QHostAddress::LocalHost, target);
        waitUntil([&] { return announced && peer.state() == QAbstractSocket::ConnectedState; });
        QObject::disconnect(&listener, &SimpleServer::newConnect, nullptr, nullptr);
        return announced;
    }

    void sendFromPeer(const QByteArray& data)
    {
        peer.write(data);
        ASSERT_TRUE(waitUntil([&] { return accepted->bytesAvailable() == data.size(); }));
    }

    quint16 port = 0;
    std::unique_ptr<SimpleServer> server;
    QTcpSocket peer;
    ClientSocket* accepted = nullptr;
};

TEST_F(SocketTest, AcceptedConnectionIsAChildOfItsListenerAndConnected)
{
    EXPECT_EQ(accepted->parent(), server.get());
    EXPECT_EQ(accepted->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(accepted->lastReadLength, 0);
}

TEST_F(SocketTest, ReadTakesWaitingBytesAndSetsLastReadLength)
{
    const QByteArray frame = pattern(12);
    sendFromPeer(frame);
    unsigned char buf[ClientSocket::kBlockSize];
    ASSERT_EQ(accepted->readSocketBlock(buf, sizeof buf), 12);
    EXPECT_EQ(accepted->lastReadLength, 12);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buf), 12), frame);
}

TEST_F(SocketTest, ReadWaitsForDataThatIsOnItsWay)
{
    const QByteArray frame = pattern(12);
    peer.write(frame);
    peer.flush();
    unsigned char buf[ClientSocket::kBlockSize];
    int got = 0;
    for (int attempt = 0; attempt < 20 && got == 0; ++attempt)
        got = accepted->readSocketBlock(buf, sizeof buf);
    ASSERT_GT(got, 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buf), got), frame.left(got));
}

TEST_F(SocketTest, SilentReadReturnsZeroAndKeepsLastReadLength)
{
    accepted->lastReadLength = 5;
    unsigned char buf[ClientSocket::kBlockSize];
    EXPECT_EQ(accepted->readSocketBlock(buf, sizeof buf), 0);
    EXPECT_EQ(accepted->lastReadLength, 5);
}

// A read takes at most min(maxLen, 1024) bytes, never writes past maxLen, and leaves the rest
// for the next read.
TEST_F(SocketTest, ReadTakesAtMostABlockAndLeavesTheRest)
{
    struct Case {
        int waiting;
        int maxLen;
        int first;
    };
    for (const Case c : {Case{1500, 1024, 1024}, Case{1500, 2048, 1024}, Case{30, 20, 20}}) {
        SCOPED_TRACE(testing::Message() << c.waiting << " waiting, maxLen " << c.maxLen);
        const QByteArray data = pattern(c.waiting);
        sendFromPeer(data);
        QByteArray buf(c.maxLen + 16, char(0xEE));
        auto* p = reinterpret_cast<unsigned char*>(buf.data());
        ASSERT_EQ(accepted->readSocketBlock(p, c.maxLen), c.first);
        EXPECT_EQ(accepted->lastReadLength, c.first);
        EXPECT_EQ(buf.left(c.first), data.left(c.first));
        EXPECT_EQ(buf.mid(c.first), QByteArray(buf.size() - c.first, char(0xEE)));
        ASSERT_EQ(accepted->readSocketBlock(p, c.maxLen), c.waiting - c.first);
        EXPECT_EQ(buf.left(c.waiting - c.first), data.mid(c.first));
    }
}

TEST_F(SocketTest, FloodingPeerCannotGrowTheReceiveBuffer)
{
    peer.write(QByteArray(4 * ClientSocket::kReadBufferSize, 'f'));
    ASSERT_TRUE(waitUntil([&] { return accepted->bytesAvailable() >= ClientSocket::kReadBufferSize; }));
    EXPECT_EQ(accepted->bytesAvailable(), ClientSocket::kReadBufferSize);
}

// The monitor listener's connections are the toolkit's sockets, with the same bound.
TEST(SimpleServerMonitor, FloodingMonitorClientCannotGrowTheReceiveBuffer)
{
    ensureApplication();
    SimpleServer server(freePort(), nullptr, SimpleServer::Serves::Monitor, QHostAddress::LocalHost);
    ASSERT_TRUE(server.isListening());
    QTcpSocket* accepted = nullptr;
    QObject::connect(&server, &SimpleServer::newMonitor, [&](QTcpSocket* s) { accepted = s; });
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(waitUntil([&] { return accepted != nullptr; }));
    EXPECT_EQ(accepted->parent(), &server);
    client.write(QByteArray(4 * ClientSocket::kReadBufferSize, 'm'));
    ASSERT_TRUE(waitUntil([&] { return accepted->bytesAvailable() >= ClientSocket::kReadBufferSize; }));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(accepted->bytesAvailable(), ClientSocket::kReadBufferSize);
}

// Blocks of 0 to 1024 bytes go out at once; longer or negative lengths are refused whole.
TEST_F(SocketTest, WriteSendsBlocksUpTo1024BytesAtOnce)
{
    struct Case {
        int length;
        int result;
    };
    const QByteArray data = pattern(2000);
    QByteArray expected;
    for (const Case c : {Case{12, 12}, Case{1025, -1}, Case{-1, -1}, Case{0, 0}, Case{1024, 1024}}) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(accepted->writeSocketBlock(reinterpret_cast<const unsigned char*>(data.constData()), c.length),
                  c.result);
        if (c.result > 0)
            expected += data.left(c.result);
    }
    QByteArray received;
    EXPECT_TRUE(waitUntil([&] {
        received += peer.readAll();
        return received.size() >= expected.size();
    }));
    EXPECT_EQ(received, expected);
}

// A block goes straight to the kernel while nothing waits in the socket's own buffer. When the
// kernel's send buffer fills up, the part of a block it did not take, and every block after it,
// queue in the socket's buffer: the peer receives every byte, in order.
TEST_F(SocketTest, WritesTheKernelTakesOnlyInPartLoseNoBytes)
{
    const int small = 4096;
    setsockopt(int(accepted->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(int(peer.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    constexpr int kBlock = 1000;  // not a divisor of the buffer sizes: the kernel takes a block in part
    QByteArray expected;
    auto writeBlock = [&](int serial) {
        QByteArray block(kBlock, '\0');
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((serial * 7 + i) % 253);
        expected += block;
        return accepted->writeSocketBlock(reinterpret_cast<const unsigned char*>(block.constData()), block.size());
    };
    // No events are processed meanwhile, so the peer reads nothing and the kernel fills up.
    int serial = 0;
    while (accepted->bytesToWrite() == 0 && serial < 4000)
        ASSERT_EQ(writeBlock(serial++), kBlock) << "block " << serial;
    ASSERT_GT(accepted->bytesToWrite(), 0) << "the kernel took " << serial << " blocks without filling up";
    EXPECT_NE(accepted->bytesToWrite() % kBlock, 0) << "no block was taken in part";
    for (int more = 0; more < 3; ++more)
        ASSERT_EQ(writeBlock(serial++), kBlock);

    QByteArray received;
    EXPECT_TRUE(waitUntil([&] {
        received += peer.readAll();
        return received.size() >= expected.size();
    }, 20000));
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected) << "the bytes arrived out of order or changed";
    EXPECT_EQ(accepted->bytesToWrite(), 0);
}

// A peer that stops reading for good cannot make the socket's own buffer grow without end: once
// ClientSocket::kMaxQueued bytes wait in it, a block is refused whole (0 bytes taken). What was
// taken arrives whole and in order once the peer reads again, and blocks are taken again then.
TEST_F(SocketTest, PeerThatStopsReadingCannotGrowTheSendQueue)
{
    const int small = 4096;
    setsockopt(int(accepted->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(int(peer.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    constexpr int kBlock = 12;  // a read request
    constexpr int kWrites = 40000;  // 480 000 bytes offered, far beyond the bound
    QByteArray taken;
    int refused = 0;
    // No events are processed meanwhile, so the peer reads nothing.
    for (int serial = 0; serial < kWrites; ++serial) {
        QByteArray block(kBlock, '\0');
        for (int i = 0; i < kBlock; ++i)
            block[i] = char((serial * 5 + i) % 253);
        const int n = accepted->writeSocketBlock(reinterpret_cast<const unsigned char*>(block.constData()), kBlock);
        ASSERT_TRUE(n == kBlock || n == 0) << "block " << serial << " taken in part: " << n;
        if (n == kBlock)
            taken += block;
        else
            ++refused;
        ASSERT_LE(accepted->bytesToWrite(), ClientSocket::kMaxQueued + kBlock);
    }
    EXPECT_GT(refused, 0);

    QByteArray received;
    EXPECT_TRUE(waitUntil([&] {
        received += peer.readAll();
        return received.size() >= taken.size();
    }, 20000));
    EXPECT_TRUE(received == taken) << "received " << received.size() << " of " << taken.size() << " bytes";
    const unsigned char again[kBlock] = {1, 2, 3};
    EXPECT_EQ(accepted->writeSocketBlock(again, kBlock), kBlock);
}

TEST_F(SocketTest, ClosedConnectionRefusesWritesAndReadsNothing)
{
    int closed = 0;
    QObject::connect(accepted, &ClientSocket::disconnected, [&] { ++closed; });
    peer.close();
    ASSERT_TRUE(waitUntil([&] { return closed == 1; }));
    const QByteArray frame = pattern(12);
    EXPECT_NE(accepted->writeSocketBlock(reinterpret_cast<const unsigned char*>(frame.constData()), 12), 12);
    unsigned char buf[ClientSocket::kBlockSize];
    EXPECT_EQ(accepted->readSocketBlock(buf, sizeof buf), 0);
    EXPECT_EQ(accepted->parent(), server.get());
}

// However the connection ends, it tells so once, says why, and gives its native socket back to
// the system.
TEST_F(SocketTest, EveryEndingIsToldOnceWithItsReasonAndFreesTheSocket)
{
    enum class Ending { PeerCloses, PeerResets, Aborted, ClosedHere };
    struct Case {
        Ending ending;
        QAbstractSocket::SocketError error;
        const char* name;
    };
    for (const Case c : {Case{Ending::PeerCloses, QAbstractSocket::RemoteHostClosedError, "peer closes"},
                         Case{Ending::PeerResets, QAbstractSocket::RemoteHostClosedError, "peer resets"},
                         Case{Ending::Aborted, QAbstractSocket::UnknownSocketError, "aborted"},
                         Case{Ending::ClosedHere, QAbstractSocket::UnknownSocketError, "closed here"}}) {
        SCOPED_TRACE(c.name);
        if (!accepted) {
            peer.abort();
            accepted = connectPeer(*server, port);
            ASSERT_NE(accepted, nullptr);
        }
        const int handle = int(accepted->socketDescriptor());
        int closed = 0;
        QObject::connect(accepted, &ClientSocket::disconnected, [&] { ++closed; });
        if (c.ending == Ending::PeerResets) {
            const linger reset{1, 0};
            setsockopt(int(peer.socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        if (c.ending == Ending::PeerCloses || c.ending == Ending::PeerResets)
            peer.close();
        else if (c.ending == Ending::Aborted)
            accepted->abort();
        else
            accepted->close();
        ASSERT_TRUE(waitUntil([&] { return closed > 0; }));
        waitUntil([] { return false; }, 50);
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(accepted->error(), c.error) << accepted->errorString().toStdString();
        EXPECT_EQ(accepted->state(), QAbstractSocket::UnconnectedState);
        EXPECT_EQ(accepted->socketDescriptor(), -1);
        EXPECT_EQ(::fcntl(handle, F_GETFD), -1) << "the native socket was left open";
        accepted->abort();
        accepted->close();
        EXPECT_EQ(closed, 1);
        delete accepted;
        accepted = nullptr;
    }
}

// A close asked for while bytes wait unsent lets them go out first: the peer gets every byte,
// then the end; nothing more is taken meanwhile.
TEST_F(SocketTest, CloseSendsWhatWaitsFirst)
{
    const int small = 4096;
    setsockopt(int(accepted->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(int(peer.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const QByteArray block = pattern(1000);
    QByteArray expected;
    for (int serial = 0; serial < 200 && accepted->bytesToWrite() == 0; ++serial) {
        ASSERT_EQ(accepted->writeSocketBlock(reinterpret_cast<const unsigned char*>(block.constData()), 1000), 1000);
        expected += block;
    }
    ASSERT_GT(accepted->bytesToWrite(), 0) << "the kernel took every block";
    int closed = 0;
    QObject::connect(accepted, &ClientSocket::disconnected, [&] { ++closed; });
    accepted->close();
    EXPECT_EQ(accepted->state(), QAbstractSocket::ClosingState);
    EXPECT_EQ(accepted->writeSocketBlock(reinterpret_cast<const unsigned char*>(block.constData()), 12), -1);
    QByteArray received;
    EXPECT_TRUE(waitUntil([&] {
        received += peer.readAll();
        return closed == 1 && peer.state() == QAbstractSocket::UnconnectedState;
    }, 20000));
    received += peer.readAll();
    EXPECT_TRUE(received == expected) << "received " << received.size() << " of " << expected.size() << " bytes";
}

TEST_F(SocketTest, PortTakesItsLow16Bits)
{
    const quint16 other = freePort();
    SimpleServer wide(qint32(other) + 65536, nullptr, SimpleServer::Serves::Devices);
    EXPECT_TRUE(wide.isListening());
    EXPECT_EQ(wide.serverPort(), other);
    QTcpSocket second;
    int announced = 0;
    QObject::connect(&wide, &SimpleServer::newConnect, [&] { ++announced; });
    second.connectToHost(QHostAddress::LocalHost, other);
    EXPECT_TRUE(waitUntil([&] { return announced == 1; }));
}

TEST_F(SocketTest, SecondListenerOnThePortWarnsAndServesNobody)
{
    WarningCapture capture;
    SimpleServer second(port, nullptr);
    EXPECT_FALSE(second.isListening());
    const QStringList warnings = capture.warnings();
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_EQ(warnings[0], QStringLiteral("Failed to bind to port "));
    // The port, and why: another listener holds it.
    EXPECT_TRUE(warnings[1].startsWith(QStringLiteral("Port %1: ").arg(port))) << warnings[1].toStdString();
    EXPECT_TRUE(warnings[1].contains(QStringLiteral("in use"))) << warnings[1].toStdString();
}

}  // namespace

namespace {

// With no descriptor left an accept fails and the toolkit stops accepting; once descriptors are
// free again the listener accepts anew, without a restart.
TEST(SimpleServerAccept, AcceptingGoesOnAfterDescriptorsRanOut)
{
#ifdef REGBRIDGE_SANITIZED
    GTEST_SKIP() << "the sanitizers test memory through a pipe, and this test leaves no descriptor for one "
                    "(it runs in the normal build)";
#endif
    ensureApplication();
    SimpleServer server(freePort(), nullptr, SimpleServer::Serves::Devices, QHostAddress::LocalHost);
    ASSERT_TRUE(server.isListening());
    int accepted = 0;
    QObject::connect(&server, &SimpleServer::newConnect, [&] { ++accepted; });

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::vector<int> fillers;
    WarningCapture capture;
    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(first.waitForConnected(5000));
    // Every descriptor taken: the accept of the connection waiting in the queue fails.
    rlimit tight = saved;
    tight.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    for (int fd; (fd = ::dup(0)) >= 0;)
        fillers.push_back(fd);
    const bool failed = waitUntil([&] { return !capture.warnings().filter("accepting a connection failed").isEmpty(); });
    for (int fd : fillers)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(failed) << "the accept did not fail; accepted " << accepted;
    EXPECT_EQ(accepted, 0);

    EXPECT_TRUE(waitUntil([&] { return accepted == 1; }, 5000));
    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, server.serverPort());
    EXPECT_TRUE(waitUntil([&] { return accepted == 2; }, 5000));
}

}  // namespace

namespace {

// A monitorAddress that is no address (warned about at load) leaves the listener closed, without
// a bind warning of its own.
TEST(SimpleServerAddress, NullAddressListensNowhere)
{
    ensureApplication();
    WarningCapture capture;
    SimpleServer server(freePort(), nullptr, SimpleServer::Serves::Monitor, QHostAddress());
    EXPECT_FALSE(server.isListening());
    EXPECT_TRUE(capture.warnings().isEmpty()) << qPrintable(capture.warnings().join('\n'));
}

}  // namespace
