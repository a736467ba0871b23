// rtdbctl against the real driver on "RAMRT", with a device connected to the driver.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "rtdb/rtdb_view.h"
#include "support/driver_process.h"
#include "support/temp_config.h"
#include "support/test_device.h"
#include "support/tool_process.h"

namespace {

class RtdbctlWithDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.writeDeviceFile("pump1", {{"cycTime", "20"},
                                      {"iPort", QString::number(devicePort)},
                                      {"rmtPort", QString::number(freePort() - 5002)},
                                      {"frameLen", "255"}});
        dir.writeRegisterMap("pump1", {
            "rtype=\"只读\" dtype=\"Word16位无符号数\" id=\"1\" add=\"100\" reg=\"AO保持寄存器\" k=\"1\" index=\"10\"",
            "rtype=\"只写\" dtype=\"Word16位无符号数\" id=\"1\" add=\"200\" reg=\"AO保持寄存器\" index=\"20\"",
        });
        ASSERT_TRUE(driver.start());
        ASSERT_TRUE(waitUntil([&] { return portListens(devicePort); })) << driver.errorOutput().constData();
        device.holding[100] = 42;
        ASSERT_TRUE(device.connectTo(devicePort))
            << "driver running: " << driver.running() << "; " << driver.errorOutput().constData();
        ASSERT_TRUE(store.attachExisting());
    }
    void TearDown() override { driver.terminate(); }

    TempConfigDir dir;
    quint16 devicePort = freePort();
    DriverProcess driver{"regbridge", dir.path(), "pump1"};
    TestDevice device;
    RtdbView store;
};

// A text the driver refuses: rtdbctl says so before posting it; the driver takes it and writes
// nothing, so the next good write is the first the device sees.
TEST_F(RtdbctlWithDriver, RefusedTextIsToldAndNeverReachesTheDevice)
{
    ToolResult r = runTool("rtdbctl", {"write", "--timeout", "60", "20", "12.5"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(r.err, "rtdbctl: warning: \"12.5\" is not an integer from -32768 to 65535: the driver takes the "
                     "request without writing anything\n");
    EXPECT_TRUE(waitUntil([&] { return driver.errorOutput().contains("\"12.5\" is not an integer"); }))
        << driver.errorOutput().constData();
    r = runTool("rtdbctl", {"write", "--timeout", "60", "20", "9"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    ASSERT_TRUE(waitUntil([&] { return !device.writes.isEmpty(); }));
    EXPECT_EQ(device.writes.first().toHex(), QByteArray::fromHex("0000000000060126 00C8 0001 02 0009").toHex());
}

TEST_F(RtdbctlWithDriver, WriteIsTakenAndSentThenExitStopsTheDriver)
{
    ToolResult r = runTool("rtdbctl", {"write", "--timeout", "60", "20", "100", "7"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.startsWith("variable 20: \"100 7\" taken by the driver after ")) << r.out.constData();
    const QByteArray frame = QByteArray::fromHex("0000000000060126 00C8 0002 04 0064 0007");
    EXPECT_TRUE(waitUntil([&] { return device.writes.contains(frame); }));

    r = runTool("rtdbctl", {"show"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.contains("mailbox   index 20, text \"100 7\", flag 0\n")) << r.out.constData();

    r = runTool("rtdbctl", {"exit"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(r.out, "EXIT posted to section RAMRT\n");
    EXPECT_EQ(driver.waitForExit(), 0);
    store.setControlRequest(0, -1, QString());  // no "EXIT" left for the next driver on this machine
    store.setControlFlag(0, 0);
}

TEST_F(RtdbctlWithDriver, ShowGetAndWatchSeeWhatTheDriverStored)
{
    store.setValue(0, 10, -1);
    ASSERT_TRUE(waitUntil([&] { return store.value(0, 10) == 42; }, 20000)) << driver.errorOutput().constData();

    ToolResult r = runTool("rtdbctl", {"show"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // The mailbox's contents are checked on private sections; "RAMRT" is shared with whatever
    // else runs on this machine.
    const QRegularExpression shown("^section   RAMRT\nmarker    1\nmailbox   index -?\\d+, text \".*\", flag -?\\d+"
                                   "( \\(pending\\))?\nmessages  count -?\\d+\n$");
    EXPECT_TRUE(shown.match(QString::fromUtf8(r.out)).hasMatch()) << r.out.constData();

    r = runTool("rtdbctl", {"get", "10"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(r.out, "index  value\n   10  42\n");

    r = runTool("rtdbctl", {"watch", "--map", dir.filePath("pump1_Reg.xml"), "--count", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    const QList<QByteArray> lines = r.outLines();
    ASSERT_EQ(lines.size(), 4) << r.out.constData();
    EXPECT_EQ(QString::fromUtf8(lines[2]).simplified(), "10 R 1 AO保持寄存器 100 Word16位无符号数 42");
    EXPECT_TRUE(QString::fromUtf8(lines[3]).simplified().startsWith("20 W 1 AO保持寄存器 200 Word16位无符号数 "));
}

}  // namespace
