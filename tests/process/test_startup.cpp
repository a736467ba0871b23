// The driver started as a real program from a temporary directory under its own name.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTcpSocket>
#include <csignal>

#include "modbus/monitor_record.h"
#include "rtdb/rtdb_view.h"
#include "support/driver_process.h"
#include "support/temp_config.h"
#include "support/test_device.h"

namespace {

class Startup : public ::testing::Test {
protected:
    void writeConfig(const TempConfigDir& where, quint16 device, quint16 monitor, const QString& cycTime = "50")
    {
        where.writeDeviceFile("pump1", {{"cycTime", cycTime},
                                        {"iPort", QString::number(device)},
                                        {"rmtPort", QString::number(monitor - 5002)},
                                        {"frameLen", "255"}});
        where.writeRegisterMap("pump1", {});
    }

    TempConfigDir dir;
    quint16 devicePort = freePort();
    quint16 monitorPort = freePort();
};

TEST_F(Startup, ListensOnBothPortsAndResetsTheControlArea)
{
    RtdbView store;
    ASSERT_TRUE(store.attach(1));
    store.setControlRequest(0, 5, "EXIT");  // left over from an earlier run: must not stop this one
    store.setControlFlag(0, 1);

    writeConfig(dir, devicePort, monitorPort);
    DriverProcess driver("regbridge", dir.path(), "pump1");
    ASSERT_TRUE(driver.start());
    EXPECT_TRUE(waitUntil([&] { return portListens(devicePort) && portListens(monitorPort); }))
        << driver.errorOutput().constData();

    EXPECT_EQ(store.marker(), 1);
    EXPECT_EQ(store.controlIndex(0), -1);
    EXPECT_EQ(store.controlText(0), QByteArray());
    EXPECT_EQ(store.controlFlag(0), 0);
    EXPECT_TRUE(driver.running());
    EXPECT_EQ(driver.terminate(), 0);
}

TEST_F(Startup, SecondInstanceWarnsTwiceAndKeepsRunning)
{
    writeConfig(dir, devicePort, monitorPort);
    DriverProcess first("regbridge", dir.path(), "pump1");
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(waitUntil([&] { return portListens(devicePort) && portListens(monitorPort); }));

    TempConfigDir otherDir;
    writeConfig(otherDir, devicePort, monitorPort);
    DriverProcess second("regbridge", otherDir.path(), "pump1");
    ASSERT_TRUE(second.start());
    // Both warnings and the line after each, which may arrive a little later.
    EXPECT_TRUE(waitUntil([&] {
        const QByteArray out = second.errorOutput();
        return out.count("Failed to bind to port ") == 2 && out.contains(QByteArray::number(monitorPort) + ":")
            && out.contains(QByteArray::number(devicePort) + ":");
    })) << second.errorOutput().constData();
    // Each followed by a line with the port and the reason.
    const auto portsNamed = [&] {
        const QStringList lines = QString::fromUtf8(second.errorOutput()).split('\n');
        QStringList ports;
        for (int i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].contains("Failed to bind to port ") && lines[i + 1].contains(" in use"))
                ports << lines[i + 1].section(QStringLiteral("Port "), 1).section(':', 0, 0);
        return ports;
    };
    const QStringList expected = {QString::number(monitorPort), QString::number(devicePort)};
    EXPECT_TRUE(waitUntil([&] { return portsNamed() == expected; })) << second.errorOutput().constData();
    EXPECT_TRUE(second.running());
    EXPECT_EQ(second.terminate(), 0);
    EXPECT_EQ(first.terminate(), 0);
}

TEST_F(Startup, MalformedDeviceFileIsReportedWithLineAndColumn)
{
    dir.writeFile("pump1.xml", "<?xml version=\"1.0\"?>\n<pump1>\n  <cycTime>50</cycTime>\n");
    DriverProcess driver("regbridge", dir.path(), "pump1");
    ASSERT_TRUE(driver.start());
    const QRegularExpression warning("Line \\d+, column \\d+: \\S");
    EXPECT_TRUE(waitUntil([&] { return warning.match(QString::fromUtf8(driver.errorOutput())).hasMatch(); }))
        << driver.errorOutput().constData();
    EXPECT_TRUE(driver.running());
    EXPECT_EQ(driver.terminate(), 0);
}

TEST_F(Startup, CycleTimeBelowOneIsWarnedAboutAndTheGreetingKeepsIt)
{
    writeConfig(dir, devicePort, monitorPort, "0");
    DriverProcess driver("regbridge", dir.path(), "pump1");
    ASSERT_TRUE(driver.start());
    EXPECT_TRUE(waitUntil([&] { return driver.errorOutput().contains("cycTime 0 is below 1 ms"); }))
        << driver.errorOutput().constData();
    ASSERT_TRUE(waitUntil([&] { return portListens(monitorPort); }));

    QTcpSocket monitor;
    monitor.connectToHost(QHostAddress::LocalHost, monitorPort);
    ASSERT_TRUE(waitUntil([&] { return monitor.bytesAvailable() >= MonitorRecord::kSize; }));
    const QByteArray greeting = monitor.read(MonitorRecord::kSize);
    EXPECT_EQ(quint8(greeting[MonitorRecord::kKindOffset]), MonitorRecord::Greeting);
    EXPECT_EQ(greeting.mid(2, 2), QByteArray(2, '\0'));  // the configured interval, not 1000
    EXPECT_EQ(driver.terminate(), 0);
}

// SIGTERM ends the program in the tests above; SIGINT and SIGHUP quit it the same way.
TEST_F(Startup, InterruptAndHangUpEndItWithStatusZero)
{
    writeConfig(dir, devicePort, monitorPort);
    for (int signalNumber : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber == SIGINT ? "SIGINT" : "SIGHUP");
        DriverProcess driver("regbridge", dir.path(), "pump1");
        ASSERT_TRUE(driver.start());
        ASSERT_TRUE(waitUntil([&] { return portListens(devicePort) && portListens(monitorPort); }))
            << driver.errorOutput().constData();
        EXPECT_EQ(driver.stopWithSignal(signalNumber), 0) << driver.errorOutput().constData();
        EXPECT_FALSE(driver.running());
    }
}

// Without any display and without a platform named, the program picks the offscreen platform
// itself and runs as a service.
TEST_F(Startup, WithoutADisplayItRunsOnTheOffscreenPlatform)
{
    writeConfig(dir, devicePort, monitorPort);
    DriverProcess driver("regbridge", dir.path(), "pump1");
    driver.setEnvironment({}, {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"});
    ASSERT_TRUE(driver.start());
    EXPECT_TRUE(waitUntil([&] { return portListens(devicePort) && portListens(monitorPort); }))
        << driver.errorOutput().constData();
    EXPECT_TRUE(driver.running()) << driver.errorOutput().constData();
    EXPECT_EQ(driver.terminate(), 0) << driver.errorOutput().constData();
}

// A cycTime below 1 ms polls every 1000 ms. A device that answers at once is asked again at every
// tick: in 2.5 s after the first request a 1000 ms interval gives two more; a timer left at 0 ms
// (or any short fallback) gives many.
TEST_F(Startup, CycleTimeBelowOnePollsEveryThousandMilliseconds)
{
    writeConfig(dir, devicePort, monitorPort, "-5");
    dir.writeRegisterMap("pump1", {"rtype=\"只读\" id=\"1\" add=\"0\" reg=\"AO保持寄存器\" "
                                   "dtype=\"Word16位无符号数\" k=\"1\" index=\"11930\""});
    DriverProcess driver("regbridge", dir.path(), "pump1");
    ASSERT_TRUE(driver.start());
    TestDevice device;
    ASSERT_TRUE(device.connectTo(devicePort)) << driver.errorOutput().constData();
    ASSERT_TRUE(waitUntil([&] { return !device.requests.isEmpty(); }, 10000)) << driver.errorOutput().constData();
    waitUntil([] { return false; }, 2500);
    EXPECT_LE(device.requests.size() - 1, 3) << "requests within 2.5 s after the first";
    EXPECT_TRUE(waitUntil([&] { return device.requests.size() >= 2; }, 10000));  // and it goes on polling
    EXPECT_EQ(driver.terminate(), 0);
}

}  // namespace
