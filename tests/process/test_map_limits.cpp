// A register map at and beyond its limits as the driver meets it: a quit signal while a large map
// is read ends the driver at once with status 0, and a map beyond the limits is refused at once,
// the driver running on without it. The large maps are made here, in a temporary directory.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QThread>

#include "config/register_map.h"
#include "config/xml_file.h"
#include "modbus/monitor_record.h"
#include "modbus/type_texts.h"
#include "support/driver_process.h"
#include "support/temp_config.h"

namespace {

constexpr int kGenerousMs = 5000;  // "at once" on a loaded machine; the lines below prove where it stopped

class MapLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.writeDeviceFile("pump1", {{"cycTime", "50"},
                                      {"iPort", QString::number(devicePort)},
                                      {"rmtPort", QString::number(monitorPort - 5002)},
                                      {"frameLen", "255"}});
    }

    // points point elements, each padded with ignored attributes to about bytesPerPoint bytes.
    void writeLargeMap(int points, int bytesPerPoint)
    {
        QFile file(dir.filePath("pump1_Reg.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<pump1>\n");
        const QByteArray types = QStringLiteral("rtype=\"%1\" reg=\"%2\" dtype=\"%3\" id=\"1\" k=\"1\"")
                                     .arg(readOnlyText(), regText(RegHolding), dataTypeText(TypeWord))
                                     .toUtf8();
        for (int i = 0; i < points; ++i) {
            QByteArray line = "  <p " + types + " add=\"" + QByteArray::number(i % 60000) + "\" index=\""
                              + QByteArray::number(i % 12000) + "\"";
            for (int n = 0; line.size() + 16 < bytesPerPoint; ++n)
                line += " f" + QByteArray::number(n) + "=\"xxxxxxxx\"";
            file.write(line + "/>\n");
        }
        file.write("</pump1>\n");
    }

    TempConfigDir dir;
    quint16 devicePort = freePort();
    quint16 monitorPort = freePort();
};

// SIGTERM once the map's reading has begun (its path is logged first): the driver stops reading,
// says where, and ends with status 0 without opening its listeners.
TEST_F(MapLimits, QuitSignalWhileALargeMapIsReadEndsTheDriverAtOnce)
{
    // Near the limits of points and size, so that reading it whole takes well over a second.
    writeLargeMap(kMaxPoints, 300);
    ASSERT_LT(QFile(dir.filePath("pump1_Reg.xml")).size(), XmlLimits::kMaxBytes);
    DriverProcess driver("regbridge", dir.path(), "pump1");
    ASSERT_TRUE(driver.start());
    const QByteArray path = dir.filePath("pump1_Reg.xml").toUtf8();
    ASSERT_TRUE(waitUntil([&] { return driver.errorOutput().contains(path + "\n"); }, 20000))
        << driver.errorOutput().constData();

    QThread::msleep(100);  // into the reading, which takes far longer (the stop at its opening counts too)

    QElapsedTimer sinceSignal;
    sinceSignal.start();
    EXPECT_EQ(driver.terminate(kGenerousMs), 0) << driver.errorOutput().constData();
    EXPECT_LT(sinceSignal.elapsed(), kGenerousMs);
    const QByteArray output = driver.errorOutput();
    EXPECT_TRUE(output.contains(path + ": reading stopped at line ")
                || output.contains(path + ": not read, as the program is asked to quit"))
        << output.constData();
    EXPECT_TRUE(output.contains("Asked to quit while starting: the driver ends before it listens or polls"))
        << output.constData();
    EXPECT_FALSE(output.contains("200000\n")) << output.constData();  // no count of read points
    EXPECT_FALSE(portListens(monitorPort));
}

// Refused at once as a file that cannot be read: the driver warns, naming the file and why, and
// runs on with an empty plan (the greeting's request count is 0).
TEST_F(MapLimits, MapBeyondTheLimitsIsRefusedAndTheDriverRunsOn)
{
    const QByteArray head = "<?xml version=\"1.0\"?>\n<pump1>\n";
    const struct {
        const char* name;
        int points;        // a generated map of that many points, when not 0
        QByteArray text;   // else this text,
        qint64 size;       // made this large (its tail a hole) when not 0
        const char* reason;
    } cases[] = {
        {"more points", kMaxPoints + 1, {}, 0, "it holds more than 200000 points"},
        {"over 64 MiB", 0, head, XmlLimits::kMaxBytes + 1, "it holds 67108865 bytes"},
        {"element inside a point", 0, head + "<p index=\"1\"><p index=\"2\"/></p>\n</pump1>\n", 0,
         "the element <p> lies inside <p>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.points > 0)
            writeLargeMap(c.points, 0);
        else
            dir.writeFile("pump1_Reg.xml", c.text);
        if (c.size > 0)
            ASSERT_TRUE(QFile::resize(dir.filePath("pump1_Reg.xml"), c.size));
        DriverProcess driver("regbridge", dir.path(), "pump1");
        ASSERT_TRUE(driver.start());
        const QByteArray refused = dir.filePath("pump1_Reg.xml").toUtf8() + ": refused, not read: " + c.reason;
        EXPECT_TRUE(waitUntil([&] { return driver.errorOutput().contains(refused); }, 20000))
            << driver.errorOutput().constData();
        ASSERT_TRUE(waitUntil([&] { return portListens(monitorPort); }, 20000));
        QTcpSocket monitor;
        monitor.connectToHost(QHostAddress::LocalHost, monitorPort);
        ASSERT_TRUE(waitUntil([&] { return monitor.bytesAvailable() >= MonitorRecord::kSize; }));
        const QByteArray greeting = monitor.read(MonitorRecord::kSize);
        EXPECT_EQ(quint8(greeting[MonitorRecord::kKindOffset]), MonitorRecord::Greeting);
        EXPECT_EQ(quint8(greeting[1]), 0);  // no requests
        EXPECT_TRUE(driver.running());
        EXPECT_EQ(driver.terminate(), 0);
    }
}

}  // namespace
