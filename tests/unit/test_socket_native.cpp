// The native side of a connection: receiving without waiting, what a receive reports when the
// peer or the system ended the connection, and a second handle on it.
#include <QString>
#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/socket_handle.h"
#include "platform/socket_options.h"
#include "platform/socket_receive.h"
#include "platform/socket_send.h"
#include "support/event_loop.h"
#include "support/own_loopback.h"

namespace {

// A connected pair of TCP sockets on loopback: peer is the far end, accepted the one under test.
class NativeSocketTest : public ::testing::Test {
protected:
    void SetUp() override { connectPair(); }

    void TearDown() override
    {
        closeIfOpen(accepted);
        closeIfOpen(peer);
    }

    void connectPair()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(listener, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, 1), 0);
        ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port = ntohs(address.sin_port);
        peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener);
        ASSERT_GE(accepted, 0);
    }

    static void closeIfOpen(int& fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    // receiveNow on fd until it gives more than kNothing, at most 500 times 20 ms.
    static int receiveSoon(int fd, char* buffer, int len)
    {
        int got = socketreceive::kNothing;
        for (int attempt = 0; attempt < 500 && got == socketreceive::kNothing; ++attempt) {
            got = socketreceive::receiveNow(fd, buffer, len);
            if (got == socketreceive::kNothing)
                ::usleep(20 * 1000);
        }
        return got;
    }

    // A blocking receive on fd that finds nothing gives up after 3 s instead of hanging the test.
    static void boundBlockingCalls(int fd)
    {
        const timeval limit{3, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }

    int peer = -1;
    int accepted = -1;  // blocking: receiveNow must not wait even so
    quint16 port = 0;
};

// What waits is taken in one call, at most len bytes of it, and a silent connection gives
// kNothing at once.
TEST_F(NativeSocketTest, ReceiveNowTakesWhatWaitsWithoutWaiting)
{
    char buffer[64] = {};
    EXPECT_EQ(socketreceive::receiveNow(accepted, buffer, sizeof buffer), socketreceive::kNothing);

    const char sent[30] = "abcdefghijklmnopqrstuvwxyz012";
    ASSERT_EQ(::send(peer, sent, 30, 0), 30);
    ASSERT_EQ(receiveSoon(accepted, buffer, 20), 20);
    EXPECT_EQ(std::memcmp(buffer, sent, 20), 0);
    ASSERT_EQ(receiveSoon(accepted, buffer, sizeof buffer), 10);
    EXPECT_EQ(std::memcmp(buffer, sent + 20, 10), 0);
    EXPECT_EQ(socketreceive::receiveNow(accepted, buffer, sizeof buffer), socketreceive::kNothing);
}

// A peer that closes, after bytes it sent, or resets: the bytes first, then kPeerClosed.
TEST_F(NativeSocketTest, ReceiveNowReportsThePeersEnd)
{
    struct Case {
        const char* name;
        bool reset;
        int bytesBefore;
    };
    for (const Case c : {Case{"close", false, 0}, Case{"close after data", false, 12}, Case{"reset", true, 0}}) {
        SCOPED_TRACE(c.name);
        if (accepted < 0) {
            ASSERT_NO_FATAL_FAILURE(connectPair());
        }
        const char frame[12] = {1, 0, 0, 0, 0, 6, 1, 3, 0, 0, 0, 10};
        ASSERT_EQ(::send(peer, frame, size_t(c.bytesBefore), 0), c.bytesBefore);
        if (c.reset) {
            const linger abortive{1, 0};
            ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        }
        closeIfOpen(peer);
        char buffer[64] = {};
        if (c.bytesBefore > 0) {
            ASSERT_EQ(receiveSoon(accepted, buffer, sizeof buffer), c.bytesBefore);
            EXPECT_EQ(std::memcmp(buffer, frame, size_t(c.bytesBefore)), 0);
        }
        EXPECT_EQ(receiveSoon(accepted, buffer, sizeof buffer), socketreceive::kPeerClosed);
        closeIfOpen(accepted);
    }
}

// The second handle carries the connection on after the first is closed: it reads, sends and
// never waits; the connection ends when it is closed too, and the peer sees that.
TEST_F(NativeSocketTest, DuplicateOutlivesTheOriginal)
{
    int copy = int(sockethandle::duplicate(accepted));
    ASSERT_NE(copy, sockethandle::kNone);
    boundBlockingCalls(peer);
    sockethandle::close(accepted);
    accepted = -1;

    ASSERT_EQ(::send(peer, "ping", 4, 0), 4);
    char buffer[16] = {};
    ASSERT_EQ(receiveSoon(copy, buffer, sizeof buffer), 4);
    EXPECT_EQ(std::memcmp(buffer, "ping", 4), 0);
    EXPECT_EQ(socketreceive::receiveNow(copy, buffer, sizeof buffer), socketreceive::kNothing);
    EXPECT_EQ(socketsend::sendNow(copy, "pong", 4), 4);
    ASSERT_EQ(::recv(peer, buffer, 4, MSG_WAITALL), 4) << "the connection ended with the first handle";
    EXPECT_EQ(std::memcmp(buffer, "pong", 4), 0);

    sockethandle::close(copy);
    EXPECT_EQ(::recv(peer, buffer, sizeof buffer, 0), 0) << "the peer saw no end";
}

// The peer vanishes (every packet of the connection dropped): once deadAfter has passed, the
// system gives it up, an idle link through keep-alive, one with data unacknowledged through the
// user time-out, and a receive says so: kTimedOut, not the peer's end.
TEST_F(NativeSocketTest, ReceiveNowReportsTheSystemGivingThePeerUp)
{
    RUN_WITH_OWN_LOOPBACK();
    ensureApplication();
    struct Case {
        const char* name;
        bool dataSent;
    };
    for (const Case c : {Case{"idle link", false}, Case{"data unacknowledged", true}}) {
        SCOPED_TRACE(c.name);
        if (accepted < 0) {
            ASSERT_NO_FATAL_FAILURE(connectPair());
        }
        ASSERT_TRUE(socketoptions::setDeadAfter(accepted, 2));
        QString why;
        ASSERT_TRUE(dropPort(port, why)) << qPrintable(why);
        if (c.dataSent) {
            const char frame[12] = {1, 0, 0, 0, 0, 6, 1, 3, 0, 0, 0, 10};
            ASSERT_EQ(socketsend::sendNow(accepted, frame, 12), 12);
        }
        char buffer[16] = {};
        EXPECT_EQ(receiveSoon(accepted, buffer, sizeof buffer), socketreceive::kTimedOut);
        ASSERT_TRUE(clearFirewall(why)) << qPrintable(why);
        closeIfOpen(accepted);
        closeIfOpen(peer);
    }
}

}  // namespace
