// The monitor stream of the real program: the greeting, then a copy of each request sent and
// each answer accepted, as 1032-byte records.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include "modbus/monitor_record.h"
#include "support/driver_process.h"
#include "support/temp_config.h"
#include "support/test_device.h"

namespace {

// rmtPort 3 puts the monitor on port 5005; another one when that port is taken here.
int chooseRmtPort()
{
    // Local to this function, so the port is released on return and the driver can bind it.
    QTcpServer probe;
    if (probe.listen(QHostAddress::Any, 5005))
        return 3;
    return freePort() - 5002;
}

MonitorRecord readRecord(QTcpSocket& client)
{
    MonitorRecord record;
    // Waits for a whole record, so a part of one is never taken. A timeout is not reported here:
    // the record comes back unfilled and the caller's checks must catch it.
    if (waitUntil([&] { return client.bytesAvailable() >= MonitorRecord::kSize; }, 15000))
        client.read(reinterpret_cast<char*>(record.bytes.data()), MonitorRecord::kSize);
    return record;
}

QByteArray dataOf(const MonitorRecord& record)
{
    // Cut to the record's own length, so the rest of the fixed-size record stays out of the
    // comparison.
    return QByteArray(reinterpret_cast<const char*>(record.data()), record.length());
}

TEST(MonitorStream, GreetingThenCopiesOfRequestAndAnswer)
{
    const int rmtPort = chooseRmtPort();
    const quint16 devicePort = freePort();
    TempConfigDir dir;
    dir.writeDeviceFile("pump1", {{"frameLen", "255"},
                                  {"cycTime", "1000"},
                                  {"iPort", QString::number(devicePort)},
                                  {"rmtPort", QString::number(rmtPort)}});
    dir.writeRegisterMap("pump1", {"rtype=\"只读\" id=\"1\" add=\"100\" reg=\"AO保持寄存器\" dtype=\"Word16位无符号数\" k=\"1\" index=\"10\"",
                                   "rtype=\"只读\" id=\"1\" add=\"0\" reg=\"DO线圈\" dtype=\"Bit1位开关量\" index=\"11\""});
    DriverProcess driver("regbridge", dir.path(), "pump1");
    ASSERT_TRUE(driver.start());

    QTcpSocket monitor;
    ASSERT_TRUE(waitUntil([&] {
        // Drops the previous attempt; a socket still connecting would not accept another
        // connectToHost.
        monitor.abort();
        monitor.connectToHost(QHostAddress::LocalHost, quint16(rmtPort + 5002));
        return monitor.waitForConnected(500);
    }, 10000)) << driver.errorOutput().constData();
    // Another program on the same ports would answer in the driver's place.
    ASSERT_FALSE(driver.errorOutput().contains("Failed to bind")) << "monitor or device port taken";
    const MonitorRecord greeting = readRecord(monitor);
    EXPECT_EQ(greeting.kind(), MonitorRecord::Greeting);
    // The low byte of rmtPort, 02 for the two requests of the map, then 03E8, the cycTime of 1000.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(greeting.data()), 5).toHex(),
              (QByteArray(1, char(rmtPort & 0xFF)) + QByteArray::fromHex("0203E800")).toHex());

    TestDevice device;
    device.coils = {{0, true}};
    ASSERT_TRUE(device.connectTo(devicePort));
    const MonitorRecord sent = readRecord(monitor);
    EXPECT_EQ(sent.kind(), MonitorRecord::Sent);
    EXPECT_EQ(sent.length(), 12);
    EXPECT_EQ(dataOf(sent).toHex(), QByteArray("000000000006010100000001"));
    const MonitorRecord received = readRecord(monitor);
    EXPECT_EQ(received.kind(), MonitorRecord::Received);
    // One data byte, 01, as coil 0 is on; the length field reads 6 although four bytes follow it.
    EXPECT_EQ(dataOf(received).toHex(), QByteArray("00000000000601010101"));
    // The map makes two requests, but at a cycTime of 1000 ms the second is not out yet when the
    // first answer has been copied.
    EXPECT_EQ(device.requests.size(), 1);
    EXPECT_EQ(driver.terminate(), 0);
}

}  // namespace
