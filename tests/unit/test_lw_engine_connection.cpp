// regbridge-lw's one device connection seen from the poll cycle: what loadConfiguration opens,
// stateVar at every tick, re-opening a lost connection and the configurations that never do, and
// a driver without a client.
#include <algorithm>
#include <gtest/gtest.h>

#include "net/qsocket_client.h"
#include "support/event_loop.h"
#include "support/lw_harness.h"
#include "support/scripted_device.h"

namespace {

const QList<LwPoint> kTwoEntries = {
    {RegHolding, TypeWord, 0, 10},
    {RegCoils, TypeBit, 3, 11},
};

LwDeviceFile fileFor(const ScriptedDevice& device)
{
    LwDeviceFile file;
    file.port = device.port();
    file.cycTime = 500;
    file.rmtPort = 0x1234;
    return file;
}

// Runs one tick with stateVar preset to -1 and returns what the tick wrote there.
double tickState(LwHarness& lw, QList<QByteArray>* sent = nullptr)
{
    lw.setValue(lw.driver().config.stateVar, -1);
    const QList<QByteArray> frames = lw.tick();
    if (sent)
        *sent += frames;
    return lw.stateVar();
}

TEST(LwConnection, LoadingConnectsToTheLow16BitsOfIPortAndSetsTheGreeting)
{
    ScriptedDevice device;
    LwHarness lw;
    LwDeviceFile file = fileFor(device);
    file.port = device.port() + 65536;
    file.ipAddress2 = "1234";  // four characters: re-connection stays on
    lw.load(file, kTwoEntries);
    ASSERT_TRUE(lw.driver().deviceClient);
    EXPECT_TRUE(lw.waitConnected());
    EXPECT_TRUE(waitUntil([&] { return device.connectionsAccepted() == 1; }));
    EXPECT_TRUE(lw.driver().ipAddressSet);
    EXPECT_FALSE(lw.driver().ipAddress2Set);
    EXPECT_EQ(lw.driver().requestCount, 2);
    const MonitorGreeting expected{0x34, 2, 0x01, 0xF4, 1};
    EXPECT_EQ(lw.driver().monitorGreeting, expected);
}

TEST(LwConnection, AddressLengthsSetTheFlags)
{
    struct Case {
        const char* ipAddress;
        const char* ipAddress2;
        bool ipAddressSet;
        bool ipAddress2Set;
    };
    // Numeric loopback addresses, or none: nothing is looked up and nothing leaves the machine.
    const Case cases[] = {
        {"127.0.0.1", "", true, false}, {"0::1", "", false, false},  {"127.1", "x", true, false},
        {"", "abcde", false, true},     {"127.0.0.1", "192.0.2.20", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ipAddress) + " / " + c.ipAddress2);
        LwHarness lw;
        LwDeviceFile file;
        file.port = 1;  // nothing answers there: only the flags matter here
        file.ipAddress = c.ipAddress;
        file.ipAddress2 = c.ipAddress2;
        lw.load(file, {});
        ASSERT_TRUE(lw.driver().deviceClient);  // opened whatever the flags say
        EXPECT_EQ(lw.driver().ipAddressSet, c.ipAddressSet);
        EXPECT_EQ(lw.driver().ipAddress2Set, c.ipAddress2Set);
    }
}

// The device goes away and comes back: stateVar 0.0 at every tick in between, no request sent,
// the cursor and the wait kept; after the re-connection polling goes on from the cursor.
TEST(LwConnection, LostConnectionIsReopenedAndPollingGoesOn)
{
    ScriptedDevice device;
    device.responder = [](const QByteArray& request) { return readAnswer(request, QByteArray::fromHex("0005")); };
    LwHarness lw;
    lw.load(fileFor(device), kTwoEntries);
    ASSERT_TRUE(lw.waitConnected());
    QList<QByteArray> sent;
    EXPECT_EQ(tickState(lw, &sent), 1.0);
    ASSERT_TRUE(waitUntil([&] { return !lw.driver().awaitingAnswer; }));
    EXPECT_EQ(lw.value(10), 5);

    device.close();
    ASSERT_TRUE(waitUntil([&] { return !lw.clientConnected(); }));
    const int cursor = lw.driver().cursor;
    // The next attempt starts a second after the last one at the earliest, and is refused; every
    // tick until then reports the connection down.
    const QString refused = QStringLiteral("connect Failed! Error:0 ");
    for (int t = 0; t < 60 && lw.driver().deviceClient->statusText() != refused; ++t) {
        EXPECT_EQ(tickState(lw, &sent), 0.0) << "tick " << t;
        waitUntil([] { return false; }, 50);
    }
    EXPECT_EQ(sent.size(), 1);
    EXPECT_EQ(lw.driver().cursor, cursor);
    EXPECT_EQ(lw.driver().deviceClient->statusText(), refused);

    ASSERT_TRUE(device.listen());
    EXPECT_TRUE(lw.tickUntil([&] { return lw.clientConnected(); }, 100));
    EXPECT_EQ(device.connectionsAccepted(), 2);
    EXPECT_EQ(tickState(lw, &sent), 1.0);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1][0], 1);  // the entry after the one sent before the loss
    EXPECT_TRUE(waitUntil([&] { return device.frames.size() == 2; }));
}

// Requests sent on a connection that was lost are answered on that connection or not at all: on
// the next connection a block carrying their byte 0 and function stores nothing.
TEST(LwConnection, RequestsOfALostConnectionAreNotAnsweredOnTheNext)
{
    ScriptedDevice device;  // answers nothing
    LwHarness lw;
    lw.load(fileFor(device), kTwoEntries);
    ASSERT_TRUE(lw.waitConnected());
    lw.setValue(10, 7);
    ASSERT_EQ(lw.tick().size(), 1);  // entry 0 (byte 0 = 0, function 3) goes out
    ASSERT_TRUE(waitUntil([&] { return device.frames.size() == 1; }));

    device.dropConnection();
    ASSERT_TRUE(waitUntil([&] { return !lw.clientConnected(); }));
    ASSERT_TRUE(lw.tickUntil([&] { return lw.clientConnected() && device.connected(); }, 100));
    device.send(answerFrame(0, 3, QByteArray::fromHex("0005")));
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(lw.records.begin(), lw.records.end(),
                           [](const MonitorRecord& r) { return r.kind() == MonitorRecord::Received; });
    }));
    EXPECT_EQ(lw.value(10), 7);
}

// The ticks that re-open a lost connection service "EXIT" too.
TEST(LwConnection, ExitQuitsWhileTheConnectionIsReopened)
{
    ScriptedDevice device;
    LwHarness lw;
    lw.load(fileFor(device), kTwoEntries);
    ASSERT_TRUE(lw.waitConnected());
    device.close();
    ASSERT_TRUE(waitUntil([&] { return !lw.clientConnected(); }));
    EXPECT_EQ(tickState(lw), 0.0);
    EXPECT_EQ(lw.quitRequests, 0);
    lw.postControl(-1, "EXIT");
    EXPECT_EQ(tickState(lw), 0.0);
    EXPECT_EQ(lw.quitRequests, 1);
}

// A wait under way when the connection was lost is finished after the re-connection before the
// next entry goes out.
TEST(LwConnection, WaitUnderWayAtTheLossIsFinishedFirst)
{
    ScriptedDevice device;  // answers nothing
    LwHarness lw;
    lw.load(fileFor(device), kTwoEntries);
    ASSERT_TRUE(lw.waitConnected());
    ASSERT_EQ(lw.tick().size(), 1);
    lw.tick();
    ASSERT_EQ(lw.driver().waitTicks, 1);

    device.close();
    ASSERT_TRUE(waitUntil([&] { return !lw.clientConnected(); }));
    lw.tick();
    ASSERT_TRUE(device.listen());
    ASSERT_TRUE(lw.tickUntil([&] { return lw.clientConnected(); }, 100));
    EXPECT_EQ(lw.driver().waitTicks, 1);
    EXPECT_TRUE(lw.driver().awaitingAnswer);

    QList<int> sentAt;
    for (int t = 0; t < 4; ++t)
        if (!lw.tick().isEmpty())
            sentAt << t;
    EXPECT_EQ(sentAt, QList<int>({2}));  // waitTicks 2 and 3 first
}

// Where nothing re-opens the connection stateVar still says that it is down, and no attempt is
// made; the cycle goes on walking the plan without sending.
TEST(LwConnection, WithoutReconnectionStateVarStillTellsTheTruth)
{
    struct Case {
        const char* name;
        const char* ipAddress2;
        bool clearIpAddressSet;
    };
    for (const Case& c : {Case{"ipAddress2 set", "192.0.2.20", false}, Case{"ipAddress short", "", true}}) {
        SCOPED_TRACE(c.name);
        ScriptedDevice device;
        LwHarness lw;
        LwDeviceFile file = fileFor(device);
        file.ipAddress2 = c.ipAddress2;
        lw.load(file, kTwoEntries);
        if (c.clearIpAddressSet)
            lw.driver().ipAddressSet = false;  // as a short host name would leave it
        ASSERT_TRUE(lw.waitConnected());
        EXPECT_EQ(tickState(lw), 1.0);

        device.dropConnection();
        ASSERT_TRUE(waitUntil([&] { return !lw.clientConnected(); }));
        QList<QByteArray> sent;
        QList<int> cursors;
        for (int t = 0; t < 12; ++t) {
            EXPECT_EQ(tickState(lw, &sent), 0.0) << "tick " << t;
            cursors << lw.driver().cursor;
            waitUntil([] { return false; }, 2);
        }
        EXPECT_TRUE(sent.isEmpty());
        EXPECT_EQ(device.connectionsAccepted(), 1);
        EXPECT_EQ(lw.driver().deviceClient->connectionState(), QAbstractSocket::UnconnectedState);
        // entry 0 went before the loss; entries 1, 0, 1 follow every fourth tick unsent
        EXPECT_EQ(cursors, QList<int>({1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1, 2}));
    }
}

TEST(LwConnection, FirstAttemptRefusedThenTheDeviceAppears)
{
    ScriptedDevice device;
    device.close();
    LwHarness lw;
    lw.load(fileFor(device), kTwoEntries);
    ASSERT_TRUE(waitUntil([&] { return lw.driver().deviceClient->statusText().startsWith("connect Failed!"); }));
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(tickState(lw), 0.0);
    ASSERT_TRUE(device.listen());
    EXPECT_TRUE(lw.tickUntil([&] { return lw.clientConnected(); }, 100));
    QList<QByteArray> sent;
    EXPECT_EQ(tickState(lw, &sent), 1.0);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0][0], 0);
}

// A driver whose device file could not be read has no client: it sends, reads and re-opens
// nothing, reports the connection as down, and still obeys "EXIT".
// A device file without stateVar names no state variable: variable 0, where it would default
// to, keeps what the host put there, connected or not. One that names 0 gets the state there.
TEST(LwConnection, StateIsWrittenOnlyWhereTheDeviceFileNamesAVariable)
{
    for (bool named : {false, true}) {
        SCOPED_TRACE(named);
        ScriptedDevice device;
        LwHarness lw;
        LwDeviceFile file = fileFor(device);
        file.withStateVar = named;
        file.stateVar = 0;
        lw.load(file, kTwoEntries);
        ASSERT_TRUE(lw.waitConnected());
        EXPECT_EQ(tickState(lw), named ? 1.0 : -1.0);
        device.close();
        ASSERT_TRUE(waitUntil([&] { return !lw.clientConnected(); }));
        EXPECT_EQ(tickState(lw), named ? 0.0 : -1.0);
    }
}

TEST(LwConnection, WithoutAClientTheDriverRunsOn)
{
    LwHarness lw;
    lw.loadWithoutDeviceFile();
    ASSERT_FALSE(lw.driver().deviceClient);
    EXPECT_EQ(lw.driver().requestCount, 0);
    // a plan given by hand, as if the map had been read
    lw::PollRequest request;
    request.regCode = RegHolding;
    request.quantity = 1;
    request.slotList << PollSlot{};
    lw.driver().plan << request;
    lw.driver().requestCount = 1;
    // No device file, so no stateVar element: no state variable is written.
    QList<QByteArray> sent;
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(tickState(lw, &sent), -1.0);
    EXPECT_TRUE(sent.isEmpty());
    lw.driver().receiveFrame();
    EXPECT_TRUE(lw.records.isEmpty());
    lw.postControl(0, "EXIT");
    lw.tick();
    EXPECT_EQ(lw.quitRequests, 1);
}

}  // namespace
