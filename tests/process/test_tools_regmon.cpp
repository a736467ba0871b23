// regmon against a monitor server of the test's own, which plays the driver's side of the channel,
// and against the real driver with a device connected to it.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

#include "config/device_config.h"
#include "modbus/monitor_record.h"
#include "support/driver_process.h"
#include "support/records.h"
#include "support/temp_config.h"
#include "support/test_device.h"
#include "support/tool_process.h"

namespace {

// The driver's side of the channel: each connection gets the next session's bytes, in small
// pieces so that records arrive cut. A session that ends as the driver stopping stops listening,
// then closes the connection.
class FakeMonitor {
public:
    struct Session {
        QByteArray bytes;
        bool stopAfter = false;
    };

    FakeMonitor()
    {
        ensureApplication();
        QObject::connect(&server, &QTcpServer::newConnection, [this] { serve(server.nextPendingConnection()); });
        listen();
    }
    bool listen(quint16 at = 0) { return server.listen(QHostAddress::LocalHost, at); }
    quint16 port() const { return portNumber ? portNumber : (portNumber = server.serverPort()); }
    QString target() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

    QList<Session> sessions;

private:
    void serve(QTcpSocket* socket)
    {
        const Session session = sessions.value(served++);
        auto rest = std::make_shared<QByteArray>(session.bytes);
        auto* timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [this, socket, rest, timer, session] {
            socket->write(rest->left(kPiece));
            rest->remove(0, kPiece);
            if (rest->isEmpty()) {
                timer->stop();
                if (session.stopAfter) {
                    server.close();
                    socket->disconnectFromHost();
                }
            }
        });
        timer->start(1);
    }

    static constexpr int kPiece = 700;
    QTcpServer server;
    mutable quint16 portNumber = 0;
    int served = 0;
};

// The lines without their time of arrival, which each must have.
QStringList withoutTimes(const QByteArray& out)
{
    static const QRegularExpression time("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d ");
    QStringList lines;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        const QString text = QString::fromUtf8(line);
        EXPECT_TRUE(time.match(text).hasMatch()) << line.constData();
        lines << text.mid(13);
    }
    return lines;
}

const std::vector<MonitorRecord> kPollAndWrite = {
    greetingRecord(3, 2, 1000, 0),
    frameRecord(MonitorRecord::Sent, "000000000006010300640002"),
    frameRecord(MonitorRecord::Received, "0000000000060103040064FFFF"),
    frameRecord(MonitorRecord::Sent, "000000000006022600280001020064"),
};

TEST(Regmon, PrintsTheGreetingAndOneLinePerRecord)
{
    FakeMonitor monitor;
    monitor.sessions = {{streamOf(kPollAndWrite)}};
    const ToolResult r = runTool("regmon", {"--count", "3", monitor.target()});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(withoutTimes(r.out),
              (QStringList{
                  "greeting: regbridge, rmtPort low byte 3, read requests 2 (low byte), poll interval 1000 ms",
                  "->   12  00 00 00 00 00 06 01 03 00 64 00 02  tx 0 unit 1 read holding registers (3) address 100 "
                  "quantity 2",
                  "<-   13  00 00 00 00 00 06 01 03 04 00 64 FF FF  tx 0 unit 1 read holding registers (3) 4 bytes: "
                  "100 65535",
                  "->   15  00 00 00 00 00 06 02 26 00 28 00 01 02 00 64  tx 0 unit 2 write registers (0x26) address "
                  "40 quantity 1 2 bytes: 100",
              }));
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();

    monitor.sessions << FakeMonitor::Session{streamOf(kPollAndWrite)};
    const ToolResult raw = runTool("regmon", {"--raw", "--count", "1", monitor.target()});
    EXPECT_EQ(raw.exitCode, 0) << raw.err.constData();
    EXPECT_EQ(withoutTimes(raw.out),
              (QStringList{"greeting 03 02 03 E8 00", "->   12  00 00 00 00 00 06 01 03 00 64 00 02"}));
}

// The driver stops (the connection ends, nothing listens for a while) and starts again.
TEST(Regmon, ReconnectsWhenTheDriverRestarts)
{
    FakeMonitor monitor;
    const quint16 port = monitor.port();
    monitor.sessions = {{streamOf({greetingRecord(3, 2, 1000, 0), kPollAndWrite[1]}), true},
                        {streamOf({greetingRecord(4, 1, 500, 1), kPollAndWrite[2]})}};

    QProcess regmon;
    regmon.start(programPath("regmon"), {"--count", "2", "--seconds", "120", monitor.target()});
    ASSERT_TRUE(regmon.waitForStarted(10000));
    QByteArray err;
    const auto readErr = [&] { err += regmon.readAllStandardError(); return err; };
    ASSERT_TRUE(waitUntil([&] { return readErr().contains("; next try in "); }, 30000)) << err.constData();
    ASSERT_TRUE(monitor.listen(port));
    ASSERT_TRUE(waitUntil([&] { return regmon.state() == QProcess::NotRunning; }, 60000)) << readErr().constData();
    readErr();

    EXPECT_EQ(regmon.exitCode(), 0);
    const QStringList lines = withoutTimes(regmon.readAllStandardOutput());
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith("greeting: regbridge, rmtPort low byte 3,"));
    EXPECT_TRUE(lines[1].startsWith("->   12"));
    EXPECT_TRUE(lines[2].startsWith("greeting: regbridge-lw, rmtPort low byte 4, read requests 1 (low byte), "
                                    "poll interval 500 ms"));
    EXPECT_TRUE(lines[3].startsWith("<-   13"));
    const QString peer = monitor.target();
    EXPECT_TRUE(err.contains("regmon: connection to " + peer.toUtf8() + " lost; reconnecting in 0.5 s\n"));
    EXPECT_TRUE(err.contains("regmon: cannot connect to " + peer.toUtf8() + ": Connection refused; next try in 1 s\n"))
        << err.constData();
    EXPECT_TRUE(err.contains("regmon: reconnected to " + peer.toUtf8() + "\n"));
}

TEST(Regmon, BoundedBySecondsWhenNothingArrives)
{
    FakeMonitor monitor;
    const ToolResult r = runTool("regmon", {"--seconds", "0.3", monitor.target()});
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.isEmpty());
}

// A peer that is not a driver's monitor: regmon says so on one line and exits with 1, at once when
// the first bytes cannot begin a greeting, after a few seconds when nothing comes.
TEST(Regmon, PeerWhoseFirstBytesAreNoGreetingIsToldOnOneLine)
{
    MonitorRecord wrongBuild = greetingRecord(3, 2, 1000, 0);
    wrongBuild.bytes[4] = 7;
    MonitorRecord wrongKind = greetingRecord(3, 2, 1000, 0);
    wrongKind.bytes[MonitorRecord::kKindOffset] = MonitorRecord::Sent;
    const struct {
        const char* name;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"a web server", "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n", "bytes are not a greeting (48 54 54 50"},
        {"a device port: a read request", QByteArray::fromHex("000000000006010300640002"),
         "its first 12 bytes are not a greeting"},
        {"a frame record first", streamOf({kPollAndWrite[1], kPollAndWrite[0]}), "bytes are not a greeting"},
        {"an unknown build", streamOf({wrongBuild}), "are not a greeting"},
        {"another kind", streamOf({wrongKind}), "its first 1032 bytes are not a greeting"},
        {"silence", QByteArray(), "no greeting from"},
        {"half a greeting, then silence", streamOf({kPollAndWrite[0]}).left(600), "(600 bytes received)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMonitor monitor;
        monitor.sessions = {{c.bytes}};
        const ToolResult r = runTool("regmon", {"--seconds", "60", monitor.target()});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
        EXPECT_TRUE(r.err.startsWith("regmon: ") && r.err.count('\n') == 1) << r.err.constData();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.constData();
        EXPECT_TRUE(r.err.contains(monitor.target().toUtf8())) << r.err.constData();
    }
}

TEST(Regmon, UnreachablePeerAndBadArgumentsFailWithOneLine)
{
    const QString nobody = QStringLiteral("127.0.0.1:%1").arg(freePort());
    ToolResult r = runTool("regmon", {"--count", "1", nobody});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "regmon: cannot connect to " + nobody.toUtf8() + ": Connection refused\n");

    const QList<QStringList> cases = {
        {}, {"x:y"}, {"0"}, {"70000"}, {":5005"}, {"--count", "0", "5005"}, {"--seconds", "-1", "5005"},
        {"--bogus", "5005"}, {"5005", "5006"},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        r = runTool("regmon", arguments);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
        EXPECT_TRUE(r.err.startsWith("regmon: ")) << r.err.constData();
        EXPECT_TRUE(r.out.isEmpty());
    }
    r = runTool("regmon", {"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("[HOST:]PORT"));
}

// The real driver polls a device; regmon shows its requests and the device's answers.
TEST(Regmon, ShowsTheDriversPollExchange)
{
    TempConfigDir dir;
    const quint16 devicePort = freePort();
    const quint16 monitorPort = freePort();
    dir.writeDeviceFile("pump1", {{"cycTime", "20"},
                                  {"iPort", QString::number(devicePort)},
                                  {"rmtPort", QString::number(monitorPort - 5002)},
                                  {"frameLen", "255"}});
    dir.writeRegisterMap("pump1", {
        "rtype=\"只读\" dtype=\"Word16位无符号数\" id=\"3\" add=\"100\" reg=\"AO保持寄存器\" k=\"1\" index=\"10\"",
    });
    DriverProcess driver("regbridge", dir.path(), "pump1");
    ASSERT_TRUE(driver.start());
    ASSERT_TRUE(waitUntil([&] { return portListens(devicePort) && portListens(monitorPort); }))
        << driver.errorOutput().constData();
    TestDevice device;
    device.holding[100] = 42;
    ASSERT_TRUE(device.connectTo(devicePort));

    const ToolResult r = runTool("regmon", {"--count", "4", QString::number(monitorPort)});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    const QStringList lines = withoutTimes(r.out);
    ASSERT_EQ(lines.size(), 5) << r.out.constData();
    EXPECT_EQ(lines[0], QStringLiteral("greeting: regbridge, rmtPort low byte %1, read requests 1 (low byte), "
                                       "poll interval 20 ms").arg((monitorPort - 5002) & 0xFF));
    const QRegularExpression request("^->   12  00 00 00 00 00 06 03 03 00 64 [0-9A-F ]+  tx 0 unit 3 read holding "
                                     "registers \\(3\\) address 100 quantity \\d+$");
    const QRegularExpression answer("^<-   \\d\\d  00 00 00 00 00 06 03 03 [0-9A-F ]+  tx 0 unit 3 read holding "
                                    "registers \\(3\\) \\d+ bytes?: 42( 42)*$");
    int requests = 0;
    int answers = 0;
    for (const QString& line : lines.mid(1)) {
        requests += request.match(line).hasMatch();
        answers += answer.match(line).hasMatch();
    }
    EXPECT_GE(requests, 1) << r.out.constData();
    EXPECT_GE(answers, 1) << r.out.constData();
    EXPECT_EQ(requests + answers, 4) << r.out.constData();
    EXPECT_EQ(driver.terminate(), 0);
}

}  // namespace
