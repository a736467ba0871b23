// The driver started as a real program from a temporary directory under its own name.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTcpSocket>

#include "modbus/monitor_record.h"
#include "rtdb/rtdb_view.h"
#include "support/driver_process.h"
#include "support/temp_config.h"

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

}  // namespace
