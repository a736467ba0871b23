// regbridge-lw started as a real program from a temporary directory, with a libmodbus server on
// loopback as its device: it connects out and listens only for the monitor, greets a monitor
// client as regbridge-lw, fills "RAMRT", and stops on "EXIT".
#include <gtest/gtest.h>

#include <QTcpSocket>

#include "modbus/monitor_record.h"
#include "rtdb/rtdb_view.h"
#include "support/driver_process.h"
#include "support/libmodbus_server.h"
#include "support/lw_setup.h"
#include "support/process_sockets.h"
#include "support/temp_config.h"

namespace {

const QString kName = QStringLiteral("lwdrive");
constexpr int kStateVar = 900;
constexpr int kCycTime = 300;

class LwStartup : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        server.withMapping([](modbus_mapping_t& m) {
            m.tab_registers[0] = 1234;
            m.tab_registers[50] = 4321;
        });
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(store.attach(1));
        for (int index : {5, 6, kStateVar})
            store.setValue(0, index, -1);
    }

    void TearDown() override { store.setControlRequest(0, -1, QString()); }

    // Two read requests (ten registers a request), polled every kCycTime ms.
    void writeConfig(quint16 devicePort = 0)
    {
        LwDeviceFile file;
        file.port = devicePort ? devicePort : server.port();
        file.frameLen = 29;
        file.cycTime = kCycTime;
        file.stateVar = kStateVar;
        file.rmtPort = monitorPort - 5002;
        writeLwConfig(dir, kName, file, {{RegHolding, TypeWord, 0, 5}, {RegHolding, TypeWord, 50, 6}});
    }

    bool startDriver()
    {
        if (!driver.start())
            return false;
        return waitUntil([&] { return portListens(monitorPort); }, 10000);
    }

    LibmodbusServer server;
    RtdbView store;
    TempConfigDir dir;
    quint16 monitorPort = freePort();
    DriverProcess driver{"regbridge-lw", dir.path(), kName};
};

TEST_F(LwStartup, ConnectsOutPollsAndListensOnlyOnTheMonitorPort)
{
    writeConfig();
    ASSERT_TRUE(startDriver()) << driver.errorOutput().constData();
    EXPECT_TRUE(waitUntil([&] { return store.value(0, 5) == 1234 && store.value(0, 6) == 4321; }, 10000))
        << driver.errorOutput().constData();
    EXPECT_EQ(store.value(0, kStateVar), 1.0);
    const qint64 pid = processWithArgv0(dir.path() + "/" + kName);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(listeningPorts(pid), QList<quint16>({monitorPort}));
    EXPECT_FALSE(driver.errorOutput().contains("Failed to bind")) << driver.errorOutput().constData();
    EXPECT_EQ(driver.terminate(), 0);
}

// With nothing at iPort the program keeps trying and reports the connection as down; iPort is
// free, so a device listener there would show.
TEST_F(LwStartup, DeviceAbsentStateVarIsZeroAndIPortStaysFree)
{
    const quint16 devicePort = freePort();
    writeConfig(devicePort);
    ASSERT_TRUE(startDriver()) << driver.errorOutput().constData();
    EXPECT_TRUE(waitUntil([&] { return store.value(0, kStateVar) == 0.0; }, 10000));
    const qint64 pid = processWithArgv0(dir.path() + "/" + kName);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(listeningPorts(pid), QList<quint16>({monitorPort}));
    EXPECT_FALSE(portListens(devicePort));
    EXPECT_EQ(driver.terminate(), 0);
}

TEST_F(LwStartup, MonitorClientIsGreetedAsRegbridgeLwAndSeesTheExchange)
{
    writeConfig();
    ASSERT_TRUE(startDriver()) << driver.errorOutput().constData();
    QTcpSocket monitor;
    monitor.connectToHost(QHostAddress::LocalHost, monitorPort);
    QByteArray stream;
    // the greeting, then at least one request and its answer
    EXPECT_TRUE(waitUntil([&] {
        stream += monitor.readAll();
        return stream.size() >= 3 * MonitorRecord::kSize;
    }, 10000));
    ASSERT_GE(stream.size(), 3 * MonitorRecord::kSize);
    const auto byteAt = [&](int record, int at) { return quint8(stream[record * MonitorRecord::kSize + at]); };
    const quint8 greeting[] = {quint8((monitorPort - 5002) & 0xFF), 2, kCycTime >> 8, kCycTime & 0xFF, 1};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(byteAt(0, i), greeting[i]) << "greeting byte " << i;
    EXPECT_EQ(byteAt(0, MonitorRecord::kKindOffset), MonitorRecord::Greeting);

    EXPECT_EQ(byteAt(1, MonitorRecord::kKindOffset), MonitorRecord::Sent);
    EXPECT_EQ(byteAt(1, MonitorRecord::kLengthOffset), 12);
    EXPECT_EQ(byteAt(1, 7), 3);  // read holding registers
    EXPECT_EQ(byteAt(2, MonitorRecord::kKindOffset), MonitorRecord::Received);
    EXPECT_EQ(byteAt(2, MonitorRecord::kLengthOffset), 11);  // one register
    EXPECT_EQ(byteAt(2, 0), byteAt(1, 0));
    EXPECT_EQ(driver.terminate(), 0);
}

// "EXIT" is posted just after a request was answered, so that the next tick is the one that sees
// it; that tick may still send its cycle's request, and no further request comes while the
// program goes down.
TEST_F(LwStartup, ExitEndsTheProgramWithStatusZero)
{
    writeConfig();
    ASSERT_TRUE(startDriver()) << driver.errorOutput().constData();
    ASSERT_TRUE(waitUntil([&] { return server.served() > 0; }, 10000));
    const int first = server.served();
    ASSERT_TRUE(waitUntil([&] { return server.served() > first; }, 10000));
    store.setControlRequest(0, -1, "EXIT");
    const int servedAtExit = server.served();
    EXPECT_EQ(driver.waitForExit(), 0) << driver.errorOutput().constData();
    EXPECT_LE(server.served() - servedAtExit, 1) << "requests answered after \"EXIT\" was posted";
}

// While the device is away the program re-opens the connection at every tick; "EXIT" ends it
// all the same.
TEST_F(LwStartup, ExitWhileTheDeviceIsAwayEndsTheProgram)
{
    writeConfig();
    ASSERT_TRUE(startDriver()) << driver.errorOutput().constData();
    ASSERT_TRUE(waitUntil([&] { return store.value(0, kStateVar) == 1.0; }, 10000));
    server.stop();
    ASSERT_TRUE(waitUntil([&] { return store.value(0, kStateVar) == 0.0; }, 10000));
    store.setControlRequest(0, -1, "EXIT");
    EXPECT_EQ(driver.waitForExit(), 0) << driver.errorOutput().constData();
}

// Without its device file the program has no device connection, runs on, and still obeys "EXIT".
TEST_F(LwStartup, WithoutDeviceFileItRunsOnAndStillStopsOnExit)
{
    ASSERT_TRUE(driver.start());
    EXPECT_TRUE(waitUntil([&] { return driver.errorOutput().contains("Line "); }, 10000))
        << driver.errorOutput().constData();
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(driver.running());
    EXPECT_EQ(server.served(), 0);
    store.setControlRequest(0, -1, "EXIT");
    EXPECT_EQ(driver.waitForExit(), 0) << driver.errorOutput().constData();
}

}  // namespace
