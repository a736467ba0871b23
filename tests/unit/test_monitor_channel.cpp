// The monitor connection: greeting, copies, a replaced client, a client that stops reading.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "driver/monitor_channel.h"
#include "support/event_loop.h"

namespace {

class MonitorChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    }

    // A client connected to the server, and the server's side of that connection.
    std::pair<std::unique_ptr<QTcpSocket>, QTcpSocket*> connectClient()
    {
        auto client = std::make_unique<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, server.serverPort());
        EXPECT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
        return {std::move(client), server.nextPendingConnection()};
    }

    static QByteArray readRecords(QTcpSocket& client, int count)
    {
        waitUntil([&] { return client.bytesAvailable() >= count * MonitorRecord::kSize; });
        return client.readAll();
    }

    const quint8 greetingBytes[5] = {3, 2, 0x03, 0xE8, 0};
    const quint8 frame[12] = {2, 0, 0, 0, 0, 6, 1, 3, 0, 100, 0, 5};
    QTcpServer server;
    MonitorChannel channel;
};

TEST_F(MonitorChannelTest, GreetingThenCopiesToTheClientAcceptedLast)
{
    auto [first, firstPeer] = connectClient();
    channel.attach(firstPeer, MonitorRecord::greeting(greetingBytes));
    channel.send(MonitorRecord::frame(MonitorRecord::Sent, frame, 12));
    const QByteArray got = readRecords(*first, 2);
    ASSERT_EQ(got.size(), 2 * MonitorRecord::kSize);
    EXPECT_EQ(got.left(5), QByteArray::fromHex("030203E800"));
    EXPECT_EQ(quint8(got[MonitorRecord::kKindOffset]), MonitorRecord::Greeting);
    EXPECT_EQ(got.mid(MonitorRecord::kSize, 12), QByteArray(reinterpret_cast<const char*>(frame), 12));
    EXPECT_EQ(quint8(got[MonitorRecord::kSize + MonitorRecord::kKindOffset]), MonitorRecord::Sent);
    EXPECT_EQ(got.mid(MonitorRecord::kSize + MonitorRecord::kLengthOffset, 4), QByteArray::fromHex("0c000000"));

    auto [second, secondPeer] = connectClient();
    channel.attach(secondPeer, MonitorRecord::greeting(greetingBytes));
    channel.send(MonitorRecord::frame(MonitorRecord::Received, frame, 12));
    EXPECT_EQ(readRecords(*second, 2).size(), 2 * MonitorRecord::kSize);
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(first->bytesAvailable(), 0);  // replaced: nothing more, but still connected
    EXPECT_EQ(first->state(), QAbstractSocket::ConnectedState);
}

TEST_F(MonitorChannelTest, RecordsAreDroppedWhileTheClientLagsAMebibyteBehind)
{
    auto [client, peer] = connectClient();
    channel.attach(peer, MonitorRecord::greeting(greetingBytes));
    // Without the event loop nothing leaves the connection's buffer, as with a client that
    // stopped reading: the backlog stops growing at the limit and holds only whole records.
    for (int i = 0; i < 3000; ++i)
        channel.send(MonitorRecord::frame(MonitorRecord::Sent, frame, 12));
    EXPECT_LE(peer->bytesToWrite(), MonitorChannel::kBacklogLimit + MonitorRecord::kSize);
    EXPECT_GT(peer->bytesToWrite(), MonitorChannel::kBacklogLimit - MonitorRecord::kSize);
    EXPECT_EQ(peer->bytesToWrite() % MonitorRecord::kSize, 0);
}

TEST_F(MonitorChannelTest, NothingIsWrittenForAClientThatHasGone)
{
    channel.send(MonitorRecord::frame(MonitorRecord::Sent, frame, 12));  // no client yet
    auto [client, peer] = connectClient();
    channel.attach(peer, MonitorRecord::greeting(greetingBytes));
    client->abort();
    ASSERT_TRUE(waitUntil([&] { return channel.current() == nullptr
                                       || channel.current()->state() == QAbstractSocket::UnconnectedState; }));
    channel.send(MonitorRecord::frame(MonitorRecord::Sent, frame, 12));
    EXPECT_TRUE(channel.current() == nullptr || channel.current()->bytesToWrite() == 0);
}

// A channel that goes before its connections: a connection closing afterwards reaches no
// handler of the channel (the address sanitizer would see the freed channel read).
TEST_F(MonitorChannelTest, ConnectionClosingAfterTheChannelWentReachesNoHandler)
{
    auto [first, firstPeer] = connectClient();
    auto [second, secondPeer] = connectClient();
    {
        auto gone = std::make_unique<MonitorChannel>();
        gone->attach(firstPeer, MonitorRecord::greeting(greetingBytes));
        gone->attach(secondPeer, MonitorRecord::greeting(greetingBytes));
    }
    QPointer<QTcpSocket> replaced = firstPeer;
    QTcpSocket* current = secondPeer;
    first->abort();
    second->abort();
    EXPECT_TRUE(waitUntil([&] { return replaced->state() == QAbstractSocket::UnconnectedState
                                       && current->state() == QAbstractSocket::UnconnectedState; }));
    waitUntil([] { return false; }, 50);
    // No handler ran: the replaced connection was not handed to deleteLater either.
    EXPECT_TRUE(replaced);
}

}  // namespace
