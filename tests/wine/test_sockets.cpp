// Windows sockets: the bounded wait of the block reads (Sleep between checks, at most kAttempts
// of them, ended early by data or by the peer closing), the dead-link options, the direct send
// and receive, and a second handle on a connection.
#include <cstring>
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/readable_wait.h"
#include "platform/socket_handle.h"
#include "platform/socket_options.h"
#include "platform/socket_receive.h"
#include "platform/socket_send.h"

using socketwait::Readiness;

namespace {

// A connected pair of TCP sockets on loopback: peer writes, accepted is waited on.
class WindowsSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        connectPair();
    }

    void connectPair()
    {
        const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(listener, 1), 0);
        ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        peer = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ASSERT_EQ(connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        accepted = accept(listener, nullptr, nullptr);
        closesocket(listener);
        ASSERT_NE(accepted, INVALID_SOCKET);
    }

    void TearDown() override
    {
        if (accepted != INVALID_SOCKET)
            closesocket(accepted);
        if (peer != INVALID_SOCKET)
            closesocket(peer);
        WSACleanup();
    }

    Readiness timedWait(ULONGLONG& elapsedMs)
    {
        const ULONGLONG start = GetTickCount64();
        const Readiness readiness = socketwait::waitReadable(NativeSocket(accepted));
        elapsedMs = GetTickCount64() - start;
        return readiness;
    }

    bool keepAlive() const
    {
        DWORD on = 0;
        int length = sizeof on;
        getsockopt(accepted, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<char*>(&on), &length);
        return on != 0;
    }

    // receiveNow on socket until it gives more than kNothing, at most 100 times 20 ms.
    static int receiveSoon(SOCKET socket, char* buffer, int len)
    {
        int got = socketreceive::kNothing;
        for (int attempt = 0; attempt < 100 && got == socketreceive::kNothing; ++attempt) {
            got = socketreceive::receiveNow(std::intptr_t(socket), buffer, len);
            if (got == socketreceive::kNothing)
                Sleep(20);
        }
        return got;
    }

    // A blocking call on socket that finds nothing gives up after 3 s instead of hanging the test.
    static void boundBlockingCalls(SOCKET socket)
    {
        const DWORD ms = 3000;
        setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    }

    static bool setNonBlocking(SOCKET socket)
    {
        u_long nonBlocking = 1;
        return ioctlsocket(socket, FIONBIO, &nonBlocking) == 0;
    }

    SOCKET peer = INVALID_SOCKET;
    SOCKET accepted = INVALID_SOCKET;
};

DWORD WINAPI sendLater(void* parameter)
{
    Sleep(60);
    send(*static_cast<SOCKET*>(parameter), "late", 4, 0);
    return 0;
}

}  // namespace

TEST_F(WindowsSocketTest, WaitingDataIsFoundAtOnce)
{
    ASSERT_EQ(send(peer, "123456789012", 12, 0), 12);
    Sleep(50);  // on its way through loopback
    ULONGLONG elapsed = 0;
    EXPECT_EQ(timedWait(elapsed), Readiness::Data);
    u_long waiting = 0;
    ioctlsocket(accepted, FIONREAD, &waiting);
    EXPECT_EQ(waiting, 12u) << "the wait reads nothing itself";
}

// Silence: every attempt sleeps, so the whole wait takes about kAttempts x kWaitMs.
TEST_F(WindowsSocketTest, SilentConnectionGivesNothingAfterEveryAttempt)
{
    ULONGLONG elapsed = 0;
    EXPECT_EQ(timedWait(elapsed), Readiness::Nothing);
    EXPECT_GE(elapsed, ULONGLONG(socketwait::kAttempts * socketwait::kWaitMs / 2));
}

TEST_F(WindowsSocketTest, DataArrivingDuringTheWaitIsFound)
{
    const HANDLE sender = CreateThread(nullptr, 0, sendLater, &peer, 0, nullptr);
    ASSERT_NE(sender, nullptr);
    ULONGLONG elapsed = 0;
    EXPECT_EQ(timedWait(elapsed), Readiness::Data);
    WaitForSingleObject(sender, 10000);
    CloseHandle(sender);
}

// The peer's end makes the socket readable with nothing to read: no more attempts.
TEST_F(WindowsSocketTest, PeerClosingEndsTheWait)
{
    closesocket(peer);
    peer = INVALID_SOCKET;
    Sleep(50);
    ULONGLONG elapsed = 0;
    EXPECT_EQ(timedWait(elapsed), Readiness::Closed);
}

// A time of 0 leaves the connection as it is; any other turns keep-alive on. (The number of
// probes and the retransmission limit are beyond Wine: it refuses them, so the result is false.)
TEST_F(WindowsSocketTest, DeadAfterTurnsKeepAliveOnUnlessItIsZero)
{
    EXPECT_TRUE(socketoptions::setDeadAfter(socketoptions::Descriptor(accepted), 0));
    EXPECT_FALSE(keepAlive());
    socketoptions::setDeadAfter(socketoptions::Descriptor(accepted), 20);
    EXPECT_TRUE(keepAlive());
    ASSERT_EQ(send(peer, "x", 1, 0), 1);
    ULONGLONG elapsed = 0;
    EXPECT_EQ(timedWait(elapsed), Readiness::Data) << "the connection still carries data";
}

// A block goes to the system in one call that never waits: all of it on an open connection,
// nothing and no error when the send buffer is full, -1 once the connection has failed.
TEST_F(WindowsSocketTest, SendNowHandsTheBlockOverWithoutWaiting)
{
    u_long nonBlocking = 1;
    ASSERT_EQ(ioctlsocket(accepted, FIONBIO, &nonBlocking), 0);
    const char frame[12] = {1, 0, 0, 0, 0, 6, 1, 3, 0, 0, 0, 10};
    EXPECT_EQ(socketsend::sendNow(std::intptr_t(accepted), frame, 12), 12);
    char got[12] = {};
    ASSERT_EQ(recv(peer, got, 12, MSG_WAITALL), 12);
    EXPECT_EQ(std::memcmp(got, frame, 12), 0);

    // The peer reads nothing: the buffers fill up and a send takes less, finally nothing.
    static char block[64 * 1024];
    int taken = 0, rounds = 0;
    while (rounds++ < 10000 && (taken = socketsend::sendNow(std::intptr_t(accepted), block, sizeof block)) > 0) {
    }
    EXPECT_EQ(taken, 0) << "a full buffer is no failure";

    // A peer that is gone with unread data resets the connection.
    closesocket(peer);
    peer = INVALID_SOCKET;
    int result = 0;
    for (int attempt = 0; attempt < 100 && result >= 0; ++attempt) {
        Sleep(20);
        result = socketsend::sendNow(std::intptr_t(accepted), frame, 12);
    }
    EXPECT_EQ(result, -1);
}

// What waits is taken in one call, at most len bytes of it, and a silent connection gives
// kNothing at once.
TEST_F(WindowsSocketTest, ReceiveNowTakesWhatWaitsWithoutWaiting)
{
    ASSERT_TRUE(setNonBlocking(accepted));
    boundBlockingCalls(accepted);
    char buffer[64] = {};
    EXPECT_EQ(socketreceive::receiveNow(std::intptr_t(accepted), buffer, sizeof buffer), socketreceive::kNothing);

    const char sent[30] = "abcdefghijklmnopqrstuvwxyz012";
    ASSERT_EQ(send(peer, sent, 30, 0), 30);
    Sleep(50);  // on its way through loopback
    ASSERT_EQ(receiveSoon(accepted, buffer, 20), 20);
    EXPECT_EQ(std::memcmp(buffer, sent, 20), 0);
    ASSERT_EQ(receiveSoon(accepted, buffer, sizeof buffer), 10);
    EXPECT_EQ(std::memcmp(buffer, sent + 20, 10), 0);
    EXPECT_EQ(socketreceive::receiveNow(std::intptr_t(accepted), buffer, sizeof buffer), socketreceive::kNothing);
}

// A peer that closes, after bytes it sent, or resets: the bytes first, then kPeerClosed. (Wine
// reports a reset as an orderly end; Windows as WSAECONNRESET.)
TEST_F(WindowsSocketTest, ReceiveNowReportsThePeersEnd)
{
    struct Case {
        const char* name;
        bool reset;
        int bytesBefore;
    };
    for (const Case c : {Case{"close", false, 0}, Case{"close after data", false, 12}, Case{"reset", true, 0}}) {
        SCOPED_TRACE(c.name);
        if (accepted == INVALID_SOCKET) {
            ASSERT_NO_FATAL_FAILURE(connectPair());
        }
        ASSERT_TRUE(setNonBlocking(accepted));
        boundBlockingCalls(accepted);
        const char frame[12] = {1, 0, 0, 0, 0, 6, 1, 3, 0, 0, 0, 10};
        ASSERT_EQ(send(peer, frame, c.bytesBefore, 0), c.bytesBefore);
        if (c.reset) {
            const linger abortive{1, 0};
            setsockopt(peer, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive), sizeof abortive);
        }
        closesocket(peer);
        peer = INVALID_SOCKET;
        char buffer[64] = {};
        if (c.bytesBefore > 0) {
            ASSERT_EQ(receiveSoon(accepted, buffer, sizeof buffer), c.bytesBefore);
            EXPECT_EQ(std::memcmp(buffer, frame, std::size_t(c.bytesBefore)), 0);
        }
        EXPECT_EQ(receiveSoon(accepted, buffer, sizeof buffer), socketreceive::kPeerClosed);
        closesocket(accepted);
        accepted = INVALID_SOCKET;
    }
}

// The second handle carries the connection on after the first is closed: it reads, sends and
// never waits, even where the first one would (as here); the connection ends when it is closed
// too, and the peer sees that.
TEST_F(WindowsSocketTest, DuplicateOutlivesTheOriginal)
{
    const std::intptr_t copy = sockethandle::duplicate(std::intptr_t(accepted));
    ASSERT_NE(copy, sockethandle::kNone);
    boundBlockingCalls(SOCKET(copy));
    boundBlockingCalls(peer);
    sockethandle::close(std::intptr_t(accepted));
    accepted = INVALID_SOCKET;

    ASSERT_EQ(send(peer, "ping", 4, 0), 4);
    char buffer[16] = {};
    ASSERT_EQ(receiveSoon(SOCKET(copy), buffer, sizeof buffer), 4);
    EXPECT_EQ(std::memcmp(buffer, "ping", 4), 0);
    EXPECT_EQ(socketreceive::receiveNow(copy, buffer, sizeof buffer), socketreceive::kNothing)
        << "the second handle waited";
    EXPECT_EQ(socketsend::sendNow(copy, "pong", 4), 4);
    ASSERT_EQ(recv(peer, buffer, 4, MSG_WAITALL), 4) << "the connection ended with the first handle";
    EXPECT_EQ(std::memcmp(buffer, "pong", 4), 0);

    sockethandle::close(copy);
    EXPECT_EQ(recv(peer, buffer, sizeof buffer, 0), 0) << "the peer saw no end";
}
