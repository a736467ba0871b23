// regbridge's device connections as gateways on mobile links use them: a head connection whose
// link dies or that stays silent gives way to the one waiting behind it, a storm of connects is
// taken without a dropped attempt, and connections come only from where deviceAllow says, never
// more than 1000 at once.
#include <gtest/gtest.h>

#include <QTcpSocket>
#include <memory>
#include <vector>

#include "platform/open_files.h"
#include "support/driver_process.h"
#include "support/own_loopback.h"
#include "support/temp_config.h"
#include "support/test_device.h"

namespace {

constexpr int kCycleMs = 100;

class FieldConnections : public ::testing::Test {
protected:
    // Starts regbridge with a plan of one holding register and the settings given.
    void start(const QList<QPair<QString, QString>>& settings)
    {
        QList<QPair<QString, QString>> file = {{"frameLen", "255"},
                                               {"cycTime", QString::number(kCycleMs)},
                                               {"iPort", QString::number(devicePort)},
                                               {"stateVar", "11999"},
                                               {"rmtPort", QString::number(monitorPort - 5002)}};
        dir.writeDeviceFile("pump1", file + settings);
        dir.writeRegisterMap("pump1", {"rtype=\"只读\" id=\"1\" add=\"100\" reg=\"AO保持寄存器\" "
                                       "dtype=\"Word16位无符号数\" k=\"1\" index=\"11910\""});
        ASSERT_TRUE(driver.start());
        ASSERT_TRUE(waitUntil([&] { return portListens(devicePort); }, 10000)) << log().constData();
    }

    QByteArray log() { return driver.errorOutput(); }

    // Waits until the device has had `count` requests more than it had; false after timeoutMs.
    static bool polled(const TestDevice& device, int count, int timeoutMs)
    {
        const int before = device.requests.size();
        return waitUntil([&] { return device.requests.size() >= before + count; }, timeoutMs);
    }

    TempConfigDir dir;
    quint16 devicePort = freePort();
    quint16 monitorPort = freePort();
    DriverProcess driver{"regbridge", dir.path(), "pump1"};
};

// The head's link dies without a close: its packets are dropped. The kernel gives up on it
// within deadAfter, and the live connection behind it is polled from then on.
TEST_F(FieldConnections, DeadHeadGivesWayToTheLiveOneBehind)
{
    RUN_WITH_OWN_LOOPBACK();
    start({{"deadAfter", "2"}, {"silentAfter", "0"}});
    TestDevice head, live;
    ASSERT_TRUE(head.connectTo(devicePort));
    ASSERT_TRUE(polled(head, 1, 5000));
    ASSERT_TRUE(live.connectTo(devicePort));
    ASSERT_TRUE(polled(head, 3, 5000));
    EXPECT_TRUE(live.requests.isEmpty());

    QString why;
    ASSERT_TRUE(dropPort(head.localPort(), why)) << qPrintable(why);
    // deadAfter, then a few ticks for the abandoned request
    EXPECT_TRUE(polled(live, 3, 2000 + 5000)) << log().constData();
    EXPECT_TRUE(log().contains("closed as dead")) << log().constData();
}

// A silent connection alone is polled for as long as it stays; a head that answers is kept while
// another waits behind it; once the head falls silent with another waiting, it is closed after
// silentAfter and the other one is served.
TEST_F(FieldConnections, SilentHeadIsClosedOnlyWhileAnotherWaits)
{
    start({{"silentAfter", "2"}});
    TestDevice head, behind;
    head.silent = true;
    ASSERT_TRUE(head.connectTo(devicePort));
    ASSERT_TRUE(polled(head, 1, 5000));
    waitUntil([] { return false; }, 4000);  // far past silentAfter, alone
    EXPECT_TRUE(head.connected());
    EXPECT_TRUE(polled(head, 1, 2000));

    head.silent = false;
    ASSERT_TRUE(polled(head, 2, 5000));
    ASSERT_TRUE(behind.connectTo(devicePort));
    waitUntil([] { return false; }, 4000);  // far past silentAfter, answering
    EXPECT_TRUE(head.connected());
    EXPECT_TRUE(behind.requests.isEmpty());
    EXPECT_FALSE(log().contains("closed as silent")) << log().constData();

    head.silent = true;
    EXPECT_TRUE(polled(behind, 3, 2000 + 5000)) << log().constData();
    EXPECT_TRUE(waitUntil([&] { return !head.connected(); }));
    EXPECT_TRUE(log().contains("closed as silent")) << log().constData();
}

// Bursts of simultaneous connects, each closed again once made: every one is taken into the
// listen queue, none is dropped and left to wait for its retry, and the driver empties the queue
// before the next burst comes.
TEST_F(FieldConnections, StormOfConnectsIsTakenWithoutADroppedAttempt)
{
    RUN_WITH_OWN_LOOPBACK();
    start({});
    const qint64 overflowsBefore = tcpExtCounter(QStringLiteral("ListenOverflows"));
    const qint64 dropsBefore = tcpExtCounter(QStringLiteral("ListenDrops"));
    ASSERT_GE(overflowsBefore, 0) << "no TcpExt counters in /proc/net/netstat";
    constexpr int kBursts = 30, kBurst = 100;  // within the queue of 128
    for (int b = 0; b < kBursts; ++b) {
        ASSERT_TRUE(waitUntil([&] { return acceptQueueLength(devicePort) == 0; }, 10000))
            << "burst " << b << ": " << acceptQueueLength(devicePort) << " wait to be accepted";
        std::vector<std::unique_ptr<QTcpSocket>> burst;
        for (int i = 0; i < kBurst; ++i) {
            burst.push_back(std::make_unique<QTcpSocket>());
            burst.back()->connectToHost(QHostAddress::LocalHost, devicePort);
        }
        int connected = 0;
        waitUntil([&] {
            connected = 0;
            for (const auto& s : burst)
                connected += s->state() == QAbstractSocket::ConnectedState;
            return connected == kBurst;
        }, 10000);
        ASSERT_EQ(connected, kBurst) << "burst " << b;
        for (const auto& s : burst)
            s->abort();
    }
    EXPECT_EQ(tcpExtCounter(QStringLiteral("ListenOverflows")), overflowsBefore);
    EXPECT_EQ(tcpExtCounter(QStringLiteral("ListenDrops")), dropsBefore);
    // The driver took them all and still serves a device.
    TestDevice device;
    ASSERT_TRUE(device.connectTo(devicePort));
    EXPECT_TRUE(polled(device, 2, 10000)) << log().constData();
    // The log tells of the storm without a line per connection.
    EXPECT_LT(log().count("accepted"), 100) << log().constData();
}

// deviceAllow lets in only the addresses it names; others are closed at once with one warning
// for a burst of them. monitorAddress binds the monitor listener to that address alone.
TEST_F(FieldConnections, DeviceAllowAndMonitorAddress)
{
    start({{"deviceAllow", "127.0.0.2 10.0.0.0/8"}, {"monitorAddress", "127.0.0.3"}});
    TestDevice allowed;
    ASSERT_TRUE(allowed.connectTo(devicePort, 5000, QHostAddress("127.0.0.2")));
    EXPECT_TRUE(polled(allowed, 1, 5000));

    for (const char* from : {"127.0.0.3", "127.0.0.1", "127.0.0.3"}) {
        QTcpSocket other;
        other.bind(QHostAddress(QString::fromLatin1(from)));
        other.connectToHost(QHostAddress::LocalHost, devicePort);
        EXPECT_TRUE(waitUntil([&] { return other.state() == QAbstractSocket::UnconnectedState; })) << from;
    }
    EXPECT_TRUE(allowed.connected());
    EXPECT_TRUE(waitUntil([&] { return log().contains("not in deviceAllow"); })) << log().constData();
    EXPECT_EQ(log().count("not in deviceAllow"), 1) << log().constData();

    QTcpSocket anyMonitor, boundMonitor;
    anyMonitor.connectToHost(QHostAddress::LocalHost, monitorPort);
    EXPECT_FALSE(anyMonitor.waitForConnected(2000));
    boundMonitor.connectToHost(QHostAddress("127.0.0.3"), monitorPort);
    ASSERT_TRUE(boundMonitor.waitForConnected(2000));
    EXPECT_TRUE(waitUntil([&] { return boundMonitor.bytesAvailable() >= 1032; }));
}

// At most 1000 device connections: the ones beyond are closed at once, with one warning.
TEST_F(FieldConnections, ConnectionsBeyondTheLimitAreClosedAtOnce)
{
    raiseOpenFileLimit(2 * 1100);  // the clients' ends and the driver's in one machine
    start({{"silentAfter", "0"}});
    constexpr int kLimit = 1000, kBeyond = 3;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < kLimit + kBeyond; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress::LocalHost, devicePort);
        if (i % 100 == 99)  // lets the driver keep up; the queue takes 128
            waitUntil([&] { return clients.back()->state() == QAbstractSocket::ConnectedState; });
    }
    const auto open = [&] {
        int n = 0;
        for (const auto& c : clients)
            n += c->state() == QAbstractSocket::ConnectedState;
        return n;
    };
    EXPECT_TRUE(waitUntil([&] { return open() == kLimit; }, 20000)) << open();
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(open(), kLimit);
    EXPECT_TRUE(waitUntil([&] { return log().contains("1000 device connections already"); })) << log().constData();
    EXPECT_EQ(log().count("1000 device connections already"), 1);
}

}  // namespace
