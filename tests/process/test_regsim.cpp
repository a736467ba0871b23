// regsim as a program: a standard Modbus TCP server for a libmodbus client, and a field gateway
// that connects to a listening regbridge, answers its frames, sends text reports and connects
// again after the connection drops.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <cerrno>
#include <modbus/modbus.h>

#include "modbus/frames.h"
#include "modbus/write_frames.h"
#include "support/driver_process.h"
#include "support/temp_config.h"

namespace {

// Runs the regsim program as a child process and judges it from outside: by its sockets, its
// output and its exit code. Regsim owns the child from constructor to destructor, which kills a
// child still running, so a failed ASSERT leaves none behind. One test drives it with libmodbus,
// one plays the listening side it connects to, and one feeds it input it must refuse. The client
// test calls finish() before its last log(), so that the lines written up to the exit are in the
// text.
class Regsim {
public:
    explicit Regsim(const QStringList& arguments)
    {
        ensureApplication();
        process.start(programPath("regsim"), arguments);
        process.waitForStarted(10000);
    }
    ~Regsim()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Reading drains the process's buffer, so the text is added to output and all of it since the
    // start is returned. That lets waitUntil() call this repeatedly without losing earlier lines.
    QString log()
    {
        output += QString::fromUtf8(process.readAllStandardOutput());
        return output;
    }
    // Unlike log(), this keeps nothing: a second call returns only what came since the first. A
    // test that needs the text twice holds it in a variable.
    QString errors() { return QString::fromUtf8(process.readAllStandardError()); }
    // With terminate the child is asked to end (SIGTERM on Unix); without it, it must end by
    // itself within 20 seconds. A timeout or a death by signal gives -1, which no expected exit
    // code equals, so a 0 after SIGTERM shows that the program handled the signal.
    int finish(bool terminate)
    {
        if (terminate)
            process.terminate();
        if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        return process.exitCode();
    }

private:
    QProcess process;
    QString output;
};

// Each line gives a table, a first address and values for consecutive addresses: hr 100 sets
// registers 100, 101 and 102, and di 0 sets inputs 0 to 2.
const char kValues[] =
    "# start values\n"
    "hr 100 1234 5678 0xFFFF\n"
    "ir 7 42\n"
    "co 3 1\n"
    "di 0 1 0 1\n";

TEST(RegsimProgram, ServesALibmodbusClient)
{
    TempConfigDir dir;
    dir.writeFile("values.txt", kValues);
    const quint16 port = freePort();
    Regsim sim({"--listen", QString::number(port), "--values", dir.filePath("values.txt"), "--seconds", "20"});
    // A connect before the listener exists would be refused, so the log line is awaited first.
    ASSERT_TRUE(waitUntil([&] { return sim.log().contains("listening on"); }, 10000)) << qPrintable(sim.errors());

    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
    ASSERT_NE(ctx, nullptr);
    modbus_set_slave(ctx, 1);
    modbus_set_response_timeout(ctx, 5, 0);
    ASSERT_EQ(modbus_connect(ctx), 0) << modbus_strerror(errno);

    uint16_t registers[3] = {};
    ASSERT_EQ(modbus_read_registers(ctx, 100, 3, registers), 3) << modbus_strerror(errno);
    EXPECT_EQ(registers[0], 1234);
    EXPECT_EQ(registers[1], 5678);
    EXPECT_EQ(registers[2], 0xFFFF);
    ASSERT_EQ(modbus_read_input_registers(ctx, 7, 1, registers), 1);
    EXPECT_EQ(registers[0], 42);
    uint8_t bits[4] = {};
    ASSERT_EQ(modbus_read_bits(ctx, 2, 3, bits), 3);
    // The bits are joined into one decimal number, so one comparison covers them and a failure
    // prints the pattern: coils 2, 3, 4 are 0, 1, 0, which gives 10.
    EXPECT_EQ(bits[0] * 100 + bits[1] * 10 + bits[2], 10);
    ASSERT_EQ(modbus_read_input_bits(ctx, 0, 4, bits), 4);
    // Input 3 has no start value and reads 0, hence 1010 and not 1011.
    EXPECT_EQ(bits[0] * 1000 + bits[1] * 100 + bits[2] * 10 + bits[3], 1010);

    // Writes stick.
    ASSERT_EQ(modbus_write_register(ctx, 200, 4321), 1);
    const uint16_t several[2] = {7, 8};
    ASSERT_EQ(modbus_write_registers(ctx, 300, 2, several), 2);
    ASSERT_EQ(modbus_mask_write_register(ctx, 100, 0xFF00, 0x0001), 1);
    const uint8_t coils[3] = {1, 0, 1};
    ASSERT_EQ(modbus_write_bits(ctx, 10, 3, coils), 3);
    // Coil 3 starts as 1 in kValues, so the 0 read back below can only come from this write.
    ASSERT_EQ(modbus_write_bit(ctx, 3, 0), 1);
    ASSERT_EQ(modbus_read_registers(ctx, 200, 1, registers), 1);
    EXPECT_EQ(registers[0], 4321);
    ASSERT_EQ(modbus_read_registers(ctx, 300, 2, registers), 2);
    EXPECT_EQ(registers[0], 7);
    EXPECT_EQ(registers[1], 8);
    ASSERT_EQ(modbus_read_registers(ctx, 100, 1, registers), 1);
    // 1234 is 0x04D2; the AND mask leaves 0x0400 and the OR mask adds 1, giving 0x0401. The short
    // formula is enough because the OR bit lies outside the AND mask.
    EXPECT_EQ(registers[0], (1234 & 0xFF00) | 0x0001);
    ASSERT_EQ(modbus_read_bits(ctx, 10, 3, bits), 3);
    EXPECT_EQ(bits[0] * 100 + bits[1] * 10 + bits[2], 101);
    ASSERT_EQ(modbus_read_bits(ctx, 3, 1, bits), 1);
    EXPECT_EQ(bits[0], 0);

    // Exceptions.
    EXPECT_EQ(modbus_read_registers(ctx, 9998, 5, registers), -1);
    EXPECT_EQ(errno, EMBXILADD);
    // The raw request starts at the unit and function code; libmodbus puts the TCP header in front
    // itself.
    const uint8_t unknown[] = {1, 0x41, 0, 0, 0, 1};
    ASSERT_GT(modbus_send_raw_request(ctx, unknown, sizeof unknown), 0);
    uint8_t answer[MODBUS_TCP_MAX_ADU_LENGTH];
    // Nine bytes are the 7-byte header, the function code with its top bit set, and the exception
    // code.
    ASSERT_EQ(modbus_receive_confirmation(ctx, answer), 9) << modbus_strerror(errno);
    EXPECT_EQ(answer[7], 0x41 | 0x80);
    EXPECT_EQ(answer[8], MODBUS_EXCEPTION_ILLEGAL_FUNCTION);

    modbus_close(ctx);
    modbus_free(ctx);
    EXPECT_EQ(sim.finish(true), 0);
    const QString log = sim.log();
    EXPECT_TRUE(log.contains("unit 1 fn 6 write register 200 = 4321\n")) << qPrintable(log);
    EXPECT_TRUE(log.contains("unit 1 fn 3 read holding registers 9998-10002 -> exception 2 (illegal data address)\n"));
}

// Reads from socket until `size` bytes have come or five seconds have passed.
QByteArray readBytes(QTcpSocket& socket, int size)
{
    QByteArray bytes;
    // Fifty waits of 100 ms make the five seconds. Reading no more than the missing bytes leaves
    // the next frame in the socket for the next call.
    for (int i = 0; i < 50 && bytes.size() < size; ++i)
        if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(100))
            bytes += socket.read(size - bytes.size());
    return bytes;
}

TEST(RegsimProgram, ConnectsToRegbridgeAnswersWithItsHeaderAndComesBack)
{
    TempConfigDir dir;
    dir.writeFile("values.txt", kValues);
    QTcpServer driver;
    ASSERT_TRUE(driver.listen(QHostAddress::LocalHost, 0));
    Regsim sim({"--connect", QStringLiteral("127.0.0.1:%1").arg(driver.serverPort()), "--echo-header", "--values",
                dir.filePath("values.txt"), "--report-every", "1", "--report-text", "12:00:01  door open",
                "--seconds", "30"});
    ASSERT_TRUE(driver.waitForNewConnection(10000)) << qPrintable(sim.errors());
    // The server is the socket's parent and would delete it too; declared after driver, this
    // pointer deletes it first, which takes it off the server's list.
    std::unique_ptr<QTcpSocket> device(driver.nextPendingConnection());

    // The first text report comes within a few seconds; it carries regbridge's length field 6.
    const QByteArray report = readBytes(*device, 13 + 19);
    // 13 bytes come before the text and the text has 19 characters.
    ASSERT_EQ(report.size(), 32);
    // 26 bytes follow the length field, yet it says 6, so a reader cannot find the end of a report
    // from it and must use the text length in byte 12.
    EXPECT_EQ(quint8(report[5]), 6);
    EXPECT_EQ(quint8(report[7]), 0x30);
    EXPECT_EQ(report.mid(13), "12:00:01  door open");

    // A read request of plan entry 5 with regbridge's frame, then its 0x26 write.
    quint8 request[kReadRequestSize];
    buildReadRequest(request, 5, 1, RegHolding, 100, 2);
    RegisterPoint setPoint;
    setPoint.regCode = RegHolding;
    setPoint.add = 200;
    setPoint.id = 1;
    device->write(reinterpret_cast<const char*>(request), sizeof request);
    device->write(buildControlWrite(setPoint, {11, 22}));
    // Text reports may come in between; the answers are told apart by their function code.
    QByteArray readAnswer;
    QByteArray writeAnswer;
    // Five rounds leave room for the two answers and three reports between them.
    for (int i = 0; i < 5 && (readAnswer.isEmpty() || writeAnswer.isEmpty()); ++i) {
        const QByteArray head = readBytes(*device, 8);
        ASSERT_EQ(head.size(), 8);
        if (quint8(head[7]) == 0x30) {
            const QByteArray rest = readBytes(*device, 5);  // up to the text length
            ASSERT_EQ(rest.size(), 5);
            // The text is read and dropped so that the next round starts at a frame's first byte.
            readBytes(*device, quint8(rest[4]));
        } else if (quint8(head[7]) == 3)
            readAnswer = head + readBytes(*device, 5);
        else
            writeAnswer = head + readBytes(*device, 4);
    }
    // The request's header comes back unchanged: 05 is the plan entry, and the length stays 6
    // although 7 bytes follow. 04 d2 is 1234 and 16 2e is 5678.
    EXPECT_EQ(readAnswer.toHex(' '), QByteArray("05 00 00 00 00 06 01 03 04 04 d2 16 2e"));
    EXPECT_EQ(writeAnswer.toHex(' '), QByteArray("00 00 00 00 00 06 01 26 00 c8 00 02"));
    EXPECT_TRUE(waitUntil([&] { return sim.log().contains("unit 1 fn 0x26 write registers 200-201 = 11 22\n"); }))
        << qPrintable(sim.log());

    // The driver drops the connection: the gateway connects again.
    device->abort();
    ASSERT_TRUE(driver.waitForNewConnection(10000)) << qPrintable(sim.log());
    // The line may have been printed before the new connection was accepted; log() still finds it
    // because it keeps earlier output.
    EXPECT_TRUE(waitUntil([&] { return sim.log().contains("next attempt in 500 ms"); })) << qPrintable(sim.log());
    EXPECT_EQ(sim.finish(true), 0);
}

// Failures exit with 1, bad arguments with 2, each after one line naming what is wrong; a value
// file that is no text of value lines, or holds values outside 16 bits, names the line.
TEST(RegsimProgram, UnreachablePeerBadValueFilesAndBadArgumentsEndWithOneLine)
{
    TempConfigDir dir;
    dir.writeFile("wide.txt", "hr 0 1\nhr 1 70000\n");
    // The literal is split because E is a hex digit and would join the \x7f escape. The explicit
    // size 12 keeps one zero byte, at which a plain C string would end. The valid first line makes
    // the reported line number 2.
    dir.writeFile("binary.txt", QByteArray("hr 0 1\n\x7f" "ELF\0\0", 12));
    const quint16 port = freePort();
    // message is only the start of the expected line; the first row leaves out the port, which
    // freePort() picks inside the row.
    const struct {
        QStringList arguments;
        int exitCode;
        QString message;
    } cases[] = {
        {{"--connect", QStringLiteral("127.0.0.1:%1").arg(freePort())}, 1, "regsim: cannot connect to 127.0.0.1:"},
        {{"--listen", "5502", "--values", "/nonexistent/values.txt"}, 1, "regsim: /nonexistent/values.txt: "},
        {{"--listen", QString::number(port), "--values", "/dev/zero"}, 1, "regsim: /dev/zero:1: not a text line"},
        {{"--listen", QString::number(port), "--values", dir.filePath("wide.txt")}, 1,
         "regsim: " + dir.filePath("wide.txt") + ":2: value 70000 is outside 16 bits"},
        {{"--listen", QString::number(port), "--values", dir.filePath("binary.txt")}, 1,
         "regsim: " + dir.filePath("binary.txt") + ":2: not a text line"},
        {{}, 2, "regsim: give --listen PORT or --connect HOST:PORT"},
        {{"--listen", "70000"}, 2, "regsim: --listen 70000: not usable"},
        {{"--listen", "5502", "--connect", "5020"}, 2, "regsim: give one --listen or --connect"},
        {{"--listen", "5502", "--ramp", "hr:10000"}, 2, "regsim: hr:10000: not"},
        {{"--listen", "5502", "--bogus"}, 2, "regsim: unknown argument --bogus"},
    };
    for (const auto& c : cases) {
        Regsim sim(c.arguments);
        // Nothing stops the child here, so a program that accepted the arguments and kept running
        // would give -1 after the timeout.
        EXPECT_EQ(sim.finish(false), c.exitCode) << qPrintable(c.arguments.join(' '));
        const QString errors = sim.errors();
        EXPECT_TRUE(errors.startsWith(c.message) && errors.count('\n') == 1) << qPrintable(errors);
    }
}

}  // namespace
