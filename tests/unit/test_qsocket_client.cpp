#include <QByteArray>
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "net/qsocket_client.h"
#include "support/event_loop.h"
#include "support/warning_capture.h"

namespace {

const std::string kNoConnections = "no connections!";
const std::string kConnected = "connect successed!";
const std::string kClosed = "connection closed!";
const std::string kClosedLocally = "connection closed2!";

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class QSocketClientTest : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }

    // Listens on loopback and connects the client to it (the port passed with a bit above the
    // low 16 set, which must not count); device is the listener's side of the connection.
    void connectClient()
    {
        ASSERT_TRUE(listener.isListening() || listener.listen(QHostAddress::LocalHost, 0));
        client.openConnection(QStringLiteral("127.0.0.1"), listener.serverPort() + 65536);
        ASSERT_TRUE(waitUntil([&] { return status() == kConnected && listener.hasPendingConnections(); }));
        device = listener.nextPendingConnection();
    }

    std::string status() const { return client.statusText().toStdString(); }

    void sendFromDevice(const QByteArray& data)
    {
        device->write(data);
        ASSERT_TRUE(waitUntil([&] { return client.pendingBytes() == data.size(); }));
    }

    QSocketClient client;
    QTcpServer listener;
    QTcpSocket* device = nullptr;
};

TEST_F(QSocketClientTest, IdleClient)
{
    EXPECT_EQ(status(), kNoConnections);
    EXPECT_EQ(client.isConnected(), 0);
    EXPECT_EQ(client.connectionState(), QAbstractSocket::UnconnectedState);
    char buf[QSocketClient::kBlockSize];
    EXPECT_EQ(client.sendBlock("0123456789ab", 12), -3);
    EXPECT_EQ(client.receiveBlock(buf, sizeof buf), 0);
    EXPECT_EQ(client.lastReadLength, 0);
    client.closeConnection();
    EXPECT_EQ(status(), kClosedLocally);
    EXPECT_EQ(client.isConnected(), 0);
}

TEST_F(QSocketClientTest, RefusedConnectionReportsErrorZero)
{
    client.openConnection(QStringLiteral("127.0.0.1"), freePort());
    ASSERT_TRUE(waitUntil([&] { return status() != kNoConnections; }));
    EXPECT_EQ(status(), "connect Failed! Error:0 ");
    EXPECT_EQ(client.isConnected(), 0);
    EXPECT_EQ(client.connectionState(), QAbstractSocket::UnconnectedState);
}

TEST_F(QSocketClientTest, ErrorNumbersAreTheDriversOwn)
{
    const std::pair<QAbstractSocket::SocketError, int> cases[] = {
        {QAbstractSocket::ConnectionRefusedError, 0}, {QAbstractSocket::HostNotFoundError, 1},
        {QAbstractSocket::SocketAccessError, 2},      {QAbstractSocket::NetworkError, 2},
        {QAbstractSocket::UnknownSocketError, 2},
    };
    for (const auto& [error, number] : cases)
        EXPECT_EQ(QSocketClient::errorNumber(error), number) << error;
}

TEST_F(QSocketClientTest, ConnectsAndReportsTheDevicesClose)
{
    connectClient();
    EXPECT_EQ(client.isConnected(), 1);
    EXPECT_EQ(client.connectionState(), QAbstractSocket::ConnectedState);
    device->close();
    ASSERT_TRUE(waitUntil([&] { return client.connectionState() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(status(), kClosed);
    EXPECT_EQ(client.isConnected(), 0);
}

TEST_F(QSocketClientTest, ReceiveTakesAtMostMaxLenAndLeavesTheRest)
{
    connectClient();
    struct Case {
        int waiting;
        int maxLen;
    };
    for (const Case c : {Case{20, 20}, Case{30, 20}, Case{1500, 2048}}) {
        SCOPED_TRACE(testing::Message() << c.waiting << " waiting, maxLen " << c.maxLen);
        QByteArray data(c.waiting, '\0');
        for (int i = 0; i < c.waiting; ++i)
            data[i] = char(i % 253);
        sendFromDevice(data);
        const int first = std::min({c.waiting, c.maxLen, QSocketClient::kBlockSize});
        QByteArray buf(c.maxLen + 16, char(0xEE));
        ASSERT_EQ(client.receiveBlock(buf.data(), c.maxLen), first);
        EXPECT_EQ(client.lastReadLength, first);
        EXPECT_EQ(buf.left(first), data.left(first));
        EXPECT_EQ(buf.mid(first), QByteArray(buf.size() - first, char(0xEE)));
        EXPECT_EQ(client.receiveBlock(buf.data(), c.maxLen), c.waiting - first);
    }
}

// An empty bounded wait is no failure of the connection.
TEST_F(QSocketClientTest, EmptyReceiveKeepsTheConnection)
{
    connectClient();
    client.lastReadLength = 7;
    char buf[QSocketClient::kBlockSize];
    EXPECT_EQ(client.receiveBlock(buf, sizeof buf), 0);
    EXPECT_EQ(client.lastReadLength, 7);
    EXPECT_EQ(status(), kConnected);
    EXPECT_EQ(client.isConnected(), 1);
    EXPECT_EQ(client.connectionState(), QAbstractSocket::ConnectedState);
}

TEST_F(QSocketClientTest, PassesArrivingDataOnAsReadyRead)
{
    connectClient();
    int arrived = 0;
    QObject::connect(&client, &QSocketClient::readyRead, [&] { ++arrived; });
    device->write("answer");
    EXPECT_TRUE(waitUntil([&] { return arrived > 0; }));
}

TEST_F(QSocketClientTest, SendWritesBlocksUpTo1024Bytes)
{
    connectClient();
    const QByteArray data(1100, 's');
    EXPECT_EQ(client.sendBlock(data.constData(), 12), 12);
    EXPECT_EQ(client.sendBlock(data.constData(), 1025), -1);
    EXPECT_EQ(client.sendBlock(data.constData(), 1024), 1024);
    QByteArray received;
    EXPECT_TRUE(waitUntil([&] {
        received += device->readAll();
        return received.size() >= 1036;
    }));
    EXPECT_EQ(received, data.left(1036));
}

TEST_F(QSocketClientTest, CloseOfAnOpenConnection)
{
    connectClient();
    int closed = 0;
    QObject::connect(device, &QAbstractSocket::disconnected, [&] { ++closed; });
    client.closeConnection();
    EXPECT_EQ(status(), kClosedLocally);
    EXPECT_EQ(client.isConnected(), 0);
    EXPECT_EQ(client.connectionState(), QAbstractSocket::UnconnectedState);
    EXPECT_TRUE(waitUntil([&] { return closed == 1; }));
}

// A close that must first send what is queued reports "connection closed2!" when it has
// finished, once: a later close by the device is reported as the device's.
TEST_F(QSocketClientTest, DelayedCloseIsReportedWhenItHasFinished)
{
    connectClient();
    const QByteArray block(QSocketClient::kBlockSize, 'q');
    for (int i = 0; i < 32 * 1024; ++i)   // 32 MB, more than the kernel holds for a silent peer
        client.sendBlock(block.constData(), block.size());
    client.closeConnection();
    if (client.connectionState() != QAbstractSocket::ClosingState)
        GTEST_SKIP() << "the kernel took every byte; no delayed close to watch";
    EXPECT_EQ(client.isConnected(), 0);
    EXPECT_TRUE(waitUntil([&] {
        device->readAll();
        return client.connectionState() == QAbstractSocket::UnconnectedState;
    }, 30000));
    EXPECT_EQ(status(), kClosedLocally);

    delete device;
    connectClient();
    device->close();
    ASSERT_TRUE(waitUntil([&] { return client.connectionState() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(status(), kClosed);
}

// The poll cycle closes and re-opens the connection while an attempt may still be under way; the
// new attempt must start cleanly and the connection it makes must stay open.
TEST_F(QSocketClientTest, ReopenWhileConnectingGivesALastingConnection)
{
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    WarningCapture capture;
    client.openConnection(QStringLiteral("127.0.0.1"), listener.serverPort());
    client.closeConnection();
    EXPECT_EQ(client.connectionState(), QAbstractSocket::UnconnectedState);
    client.openConnection(QStringLiteral("127.0.0.1"), listener.serverPort());
    ASSERT_TRUE(waitUntil([&] { return status() == kConnected; }));
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(client.connectionState(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(client.isConnected(), 1);
    EXPECT_TRUE(capture.warnings().isEmpty()) << capture.warnings().join('\n').toStdString();
}

// The connection made moves from the toolkit's socket to the client's own: a greeting the device
// sends the moment it accepts is all there, and connecting and closing again and again leaves no
// native socket behind.
TEST_F(QSocketClientTest, HandOverLosesNoBytesAndLeavesNoSocket)
{
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    const QByteArray greeting = "device greeting: 0123456789";
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        device = listener.nextPendingConnection();
        device->write(greeting);
        device->flush();
    });
    const auto openHandles = [] { return QDir(QStringLiteral("/proc/self/fd")).count(); };
    uint before = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        if (round == 1)
            before = openHandles();
        device = nullptr;
        client.openConnection(QStringLiteral("127.0.0.1"), listener.serverPort());
        ASSERT_TRUE(waitUntil([&] { return device && client.pendingBytes() >= greeting.size(); }));
        char buf[QSocketClient::kBlockSize];
        ASSERT_EQ(client.receiveBlock(buf, sizeof buf), greeting.size());
        EXPECT_EQ(QByteArray(buf, greeting.size()), greeting);
        EXPECT_EQ(client.sendBlock("0123456789ab", 12), 12);
        ASSERT_TRUE(waitUntil([&] { return device->bytesAvailable() == 12; }));
        client.closeConnection();
        ASSERT_TRUE(waitUntil([&] { return device->state() == QAbstractSocket::UnconnectedState; }));
        delete device;
        device = nullptr;
    }
    waitUntil([] { return false; }, 50);  // what goes later has gone
    EXPECT_EQ(openHandles(), before);
}

}  // namespace
