// The simulated device behind regsim: request framing, answers to reads, the writes that both
// drivers send (composed by the drivers' own frame builders), exceptions, text reports, and the
// bank with its value lines and patterns.
#include <gtest/gtest.h>

#include <QDateTime>

#include "modbus/lw_write_frames.h"
#include "modbus/text_report.h"
#include "modbus/write_frames.h"
#include "support/records.h"
#include "support/temp_config.h"
#include "toolsupport/sim_device.h"
#include "toolsupport/sim_values.h"

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

// A 12-byte Modbus TCP request for unit 1, with the length field 6 counting the bytes from the
// unit on, and address and count high byte first: address 100 and count 2 become 0 100 0 2. The
// transaction number fills just the second byte of its field, so it must stay below 256.
QByteArray readRequest(int function, int address, int count, int transaction = 7)
{
    return bytes({0, transaction, 0, 0, 0, 6, 1, function, address >> 8, address & 0xFF, count >> 8, count & 0xFF});
}

TEST(SimDevice, RequestSizeFollowsTheLengthFieldExceptFor0x26)
{
    const QByteArray read = readRequest(3, 100, 2);
    // The length field of this frame would end it at 6 + 6 = 12 bytes, but its two registers need
    // 13 + 4 = 17. The size must come from the byte count at offset 12, so 12 received bytes are
    // still too few to tell.
    const QByteArray x26 = buildControlWrite(pointOf(RegHolding, 40, 2), {100, 0xFFFF});  // length field 6, 17 bytes
    const QByteArray x10 = lw::buildControlWrite(pointOf(RegHolding, 40, 2), {100, 0xFFFF}).bytes;
    // requestSize gives the length of the first frame in the buffer, 0 while more bytes are
    // needed, and -1 when the length field rules out a frame.
    const struct {
        const char* name;
        QByteArray received;
        int size;
    } cases[] = {
        {"header only", read.left(7), 0},
        {"read request", read, 12},
        {"two requests at once", read + read, 12},
        {"0x26 write", x26, 17},
        {"0x26 write not complete", x26.left(15), 0},
        {"0x26 write before its byte count", x26.left(12), 0},
        {"write multiple registers", x10, 17},
        {"write multiple registers not complete", x10.left(16), 0},
        {"length field beyond any frame", bytes({0, 0, 0, 0, 1, 0, 1, 3}), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sim::requestSize(c.received), c.size) << c.name;
}

TEST(SimDevice, ReadsAnswerFromTheBankWithTheChosenLengthField)
{
    sim::Bank bank;
    bank.setValue(RegHolding, 100, 0x1234);
    bank.setValue(RegHolding, 101, 0xABCD);
    bank.setValue(RegInput, 5, 42);
    // Coils are packed lowest address first from bit 0 up: a read of coils 0-9 gives 0x05 for
    // coils 0 and 2, then 0x01 for coil 8. Discrete input 3 alone gives 0x08.
    for (int coil : {0, 2, 8})
        bank.setValue(RegCoils, coil, 1);
    bank.setValue(RegDiscreteInputs, 3, 1);

    // Without echoHeader the length field is the true count, for two registers 3 + 4 = 7; with it
    // the field is 6 whatever the data takes. The transaction number comes back in both cases.
    const struct {
        QByteArray request;
        bool echoHeader;
        QByteArray answer;
    } cases[] = {
        {readRequest(3, 100, 2), false, bytes({0, 7, 0, 0, 0, 7, 1, 3, 4, 0x12, 0x34, 0xAB, 0xCD})},
        {readRequest(3, 100, 2), true, bytes({0, 7, 0, 0, 0, 6, 1, 3, 4, 0x12, 0x34, 0xAB, 0xCD})},
        {readRequest(4, 5, 1, 200), false, bytes({0, 200, 0, 0, 0, 5, 1, 4, 2, 0, 42})},
        {readRequest(1, 0, 10), false, bytes({0, 7, 0, 0, 0, 5, 1, 1, 2, 0x05, 0x01})},
        {readRequest(2, 0, 4), true, bytes({0, 7, 0, 0, 0, 6, 1, 2, 1, 0x08})},
    };
    for (const auto& c : cases) {
        const sim::Reply reply = sim::serveRequest(bank, c.request, c.echoHeader);
        EXPECT_EQ(reply.answer.toHex(' '), c.answer.toHex(' ')) << qPrintable(reply.log);
    }
    EXPECT_EQ(sim::serveRequest(bank, readRequest(3, 100, 17), true).log, "unit 1 fn 3 read holding registers 100-116");
}

TEST(SimDevice, WritesOfBothDriversStick)
{
    // Table and address say where the bank must hold the result. The plain builder turns a single
    // value for a coil point into function 6, so that value is looked for in holding register 5,
    // while the lw builder writes coil 5. The mask write works on the 0x1234 stored beforehand:
    // 0x1234 and 0xFF00 is 0x1200, or 0x0004 gives 0x1204, logged as 4612.
    const struct {
        const char* name;
        QByteArray frame;
        RegCode table;
        int address;
        QList<int> values;    // in the bank afterwards, from address on
        QByteArray answer;    // empty: not checked
        const char* log;
    } cases[] = {
        {"regbridge 0x26", buildControlWrite(pointOf(RegHolding, 40, 2), {100, 0xFFFF}), RegHolding, 40, {100, 0xFFFF},
         bytes({0, 0, 0, 0, 0, 6, 2, 0x26, 0, 40, 0, 2}), "unit 2 fn 0x26 write registers 40-41 = 100 65535"},
        {"regbridge single register", buildControlWrite(pointOf(RegCoils, 5, 2), {1}), RegHolding, 5, {1},
         bytes({0, 0, 0, 0, 0, 6, 2, 6, 0, 5, 0, 1}), "unit 2 fn 6 write register 5 = 1"},
        {"write single coil", lw::buildControlWrite(pointOf(RegCoils, 5, 2), {1}).bytes, RegCoils, 5, {1},
         bytes({0, 0, 0, 0, 0, 6, 2, 5, 0, 5, 0xFF, 0}), "unit 2 fn 5 write coil 5 = 1"},
        {"write multiple coils", lw::buildControlWrite(pointOf(RegCoils, 16, 2), {1, 0, 1, 1, 0, 0, 0, 0, 1}).bytes,
         RegCoils, 16, {1, 0, 1, 1, 0, 0, 0, 0, 1}, bytes({0, 0, 0, 0, 0, 6, 2, 15, 0, 16, 0, 9}),
         "unit 2 fn 15 write coils 16-24 = 1 0 1 1 0 0 0 0 1"},
        {"write single register", lw::buildControlWrite(pointOf(RegHolding, 40, 2), {100}).bytes, RegHolding, 40, {100},
         {}, "unit 2 fn 6 write register 40 = 100"},
        {"write multiple registers", lw::buildControlWrite(pointOf(RegHolding, 40, 2), {100, 0xFFFF}).bytes, RegHolding,
         40, {100, 0xFFFF}, bytes({0, 0, 0, 0, 0, 6, 2, 16, 0, 40, 0, 2}), "unit 2 fn 16 write registers 40-41"},
        {"mask write", lw::buildControlWrite(pointOf(RegHolding, 40, 2, TypeBit), {0xFF00, 0x0004}).bytes, RegHolding,
         40, {0x1204}, {}, "unit 2 fn 22 mask write register 40 and 0xff00 or 0x0004 = 4612"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Bank bank;
        bank.setValue(RegHolding, 40, 0x1234);
        const sim::Reply reply = sim::serveRequest(bank, c.frame, false);
        for (int i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(bank.value(c.table, c.address + i), c.values[i]) << i;
        // An empty answer in the table means that the reply must equal the request byte for byte.
        if (!c.answer.isEmpty())
            EXPECT_EQ(reply.answer.toHex(' '), c.answer.toHex(' '));
        else
            EXPECT_EQ(reply.answer, c.frame);  // single and mask writes are answered with an echo
        EXPECT_TRUE(reply.log.startsWith(c.log)) << qPrintable(reply.log);
    }
}

TEST(SimDevice, MalformedOrUnservableRequestsGetExceptions)
{
    const QByteArray x10 = lw::buildControlWrite(pointOf(RegHolding, 40, 2), {1, 2}).bytes;
    // Byte 12 is the byte count, 4 for two registers, so 3 contradicts the register count. Byte 10
    // below is the high byte of the coil value and turns 0xFF00 into 0x1200.
    QByteArray wrongByteCount = x10;
    wrongByteCount[12] = 3;
    QByteArray badCoilValue = lw::buildControlWrite(pointOf(RegCoils, 5, 2), {1}).bytes;
    badCoilValue[10] = 0x12;
    // Code 1 is for a function the device does not serve, 2 for a range that leaves the bank, 3
    // for a count or value that is not allowed. Address 9999 with count 2 needs 10000, one past
    // the default bank's end; 126 registers and 2001 coils are one over the limits of 125 and
    // 2000.
    const struct {
        const char* name;
        QByteArray request;
        int function;
        int code;
    } cases[] = {
        {"unknown function", readRequest(0x41, 0, 1), 0x41, 1},
        {"text report sent to the device", readRequest(0x30, 0, 1), 0x30, 1},
        {"read past the bank", readRequest(3, 9999, 2), 3, 2},
        {"read of no registers", readRequest(4, 0, 0), 4, 3},
        {"read of more registers than a standard device answers", readRequest(3, 0, 126), 3, 3},
        {"read of 2001 coils", readRequest(1, 0, 2001), 1, 3},
        {"write past the bank", lw::buildControlWrite(pointOf(RegHolding, 9999, 2), {1, 2}).bytes, 16, 2},
        {"byte count that does not match", wrongByteCount, 16, 3},
        {"coil value other than FF00 or 0000", badCoilValue, 5, 3},
        {"mask write with three values", lw::buildControlWrite(pointOf(RegHolding, 40, 2, TypeBit), {1, 2, 3}).bytes, 22, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Bank bank;
        for (bool echo : {false, true}) {
            const sim::Reply reply = sim::serveRequest(bank, c.request, echo);
            // An exception is the 7-byte header, the function with its top bit set and the code,
            // so 0x41 comes back as 0xC1. The true length field is 3; with echo it is 6 even where
            // the request carried 11, as in a write of two registers.
            ASSERT_EQ(reply.answer.size(), 9);
            EXPECT_EQ(quint8(reply.answer[5]), echo ? 6 : 3);
            EXPECT_EQ(quint8(reply.answer[7]), c.function | 0x80);
            EXPECT_EQ(quint8(reply.answer[8]), c.code);
            EXPECT_TRUE(reply.log.contains(QStringLiteral("-> exception %1").arg(c.code))) << qPrintable(reply.log);
        }
        // The write past the bank starts at 9999, a valid address, so this 0 shows that a refused
        // write stores nothing, not even the part that would fit.
        EXPECT_EQ(bank.value(RegHolding, 9999), 0);
    }
}

TEST(SimDevice, TextReportIsReadByTheDriver)
{
    const QByteArray report = sim::textReport(1, "12:00:01  door open", false);
    ASSERT_EQ(report.size(), 13 + 19);
    EXPECT_EQ(quint8(report[5]), 26);
    EXPECT_EQ(quint8(sim::textReport(1, "x", true)[5]), 6);
    const auto* block = reinterpret_cast<const quint8*>(report.constData());
    ASSERT_TRUE(isTextReport(block));
    // The report's own 12:00:01 is dropped and this date and time are put in its place; a fixed
    // value keeps the expected text constant.
    const QDateTime now(QDate(2024, 3, 5), QTime(14, 7, 9));
    EXPECT_EQ(composeTextReport(block, int(report.size()), now), "2024-03-05 14:07:09  door open");
}

TEST(SimBank, ValueLines)
{
    // Numbers from -32768 to 65535 are taken and stored as 16 bits, so -1 becomes 0xFFFF. A
    // leading zero does not mean octal: 010 is 10. A coil given 5 holds 1. For refused lines the
    // listed 0 shows that nothing was written: "hr 9999 1 2" must not store its 1 although 9999
    // exists.
    const struct {
        const char* line;
        bool ok;
        RegCode table;
        int address;
        QList<int> values;
    } cases[] = {
        {"hr 100 1234", true, RegHolding, 100, {1234}},
        {"ir 2 16672 0   # a float of 10.0", true, RegInput, 2, {16672, 0}},
        {"hr 7 -1", true, RegHolding, 7, {0xFFFF}},
        {"hr 8 0x4120", true, RegHolding, 8, {0x4120}},
        {"co 3 1 0 5", true, RegCoils, 3, {1, 0, 1}},
        {"di 9999 1", true, RegDiscreteInputs, 9999, {1}},
        {"   # only a comment", true, RegUnknown, 0, {}},
        {"", true, RegUnknown, 0, {}},
        {"xx 1 2", false, RegUnknown, 0, {}},
        {"hr 1", false, RegUnknown, 0, {}},
        {"hr 9999 1 2", false, RegHolding, 9999, {0}},
        {"hr -1 5", false, RegUnknown, 0, {}},
        {"hr 5 abc", false, RegUnknown, 0, {}},
        {"hr 1 65535 -32768", true, RegHolding, 1, {0xFFFF, 0x8000}},
        {"hr 1 70000", false, RegHolding, 1, {0}},
        {"hr 1 65536", false, RegHolding, 1, {0}},
        {"hr 1 -32769", false, RegHolding, 1, {0}},
        {"ir 1 0x10000", false, RegInput, 1, {0}},
        {"co 1 99999999999", false, RegCoils, 1, {0}},
        {"hr 1 010", true, RegHolding, 1, {10}},
        {"hr\t4\t0x1F", true, RegHolding, 4, {0x1F}},
        {"hr 1 1.5", false, RegHolding, 1, {0}},
        {"hr 1 +5", false, RegHolding, 1, {0}},
    };
    for (const auto& c : cases) {
        sim::Bank bank;
        QString error;
        EXPECT_EQ(sim::applyValueLine(bank, QString::fromLatin1(c.line), error), c.ok) << c.line;
        EXPECT_EQ(error.isEmpty(), c.ok) << c.line;
        for (int i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(bank.value(c.table, c.address + i), c.values[i]) << c.line << " " << i;
    }
}

// A value file that is not text lines, or holds a value outside 16 bits, is refused with its
// line's number; the read is bounded, so that a device such as /dev/zero ends it at once.
TEST(SimBank, ValueFilesAreTextLinesOfSixteenBitValues)
{
    TempConfigDir dir;
    const struct {
        const char* name;
        QByteArray content;  // empty: the path is /dev/zero
        const char* error;   // after "PATH:"; nullptr: loaded
    } cases[] = {
        {"good", "# start\nhr 1 5 6\n\nco 0 1\nir 2 -1", nullptr},
        {"CR LF lines", "hr 1 5\r\nhr 2 6\r\n", nullptr},
        {"/dev/zero", "", "1: not a text line: "},
        {"a NUL in line 2", QByteArray("hr 1 5\nhr 2\0 6\n", 15), "2: not a text line: byte 0x00 at column 5"},
        {"a control byte", "hr 1 5\x1b[0m\n", "1: not a text line: byte 0x1b at column 7"},
        {"not UTF-8", "# \xff\xfe\n", "1: not a text line: not UTF-8"},
        {"a long line", "hr 1" + QByteArray(" 1").repeated(3000) + "\n", "1: not a text line: longer than 4096 bytes"},
        {"a value past 16 bits in line 3", "hr 1 5\n# x\nhr 2 70000\n", "3: value 70000 is outside 16 bits"},
        {"a line of something else", "hr 1 5\nset hr 2 to 7\n", "2: expected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString path = QStringLiteral("/dev/zero");
        if (!c.content.isEmpty()) {
            dir.writeFile("values.txt", c.content);
            path = dir.filePath("values.txt");
        }
        sim::Bank bank;
        QString error;
        const bool loaded = sim::loadValueFile(path, bank, error);
        EXPECT_EQ(loaded, c.error == nullptr) << error.toStdString();
        // Both files that load put 6 into register 2, one as the second value of "hr 1 5 6", the
        // other by a line of its own.
        if (c.error)
            EXPECT_TRUE(error.startsWith(path + ":" + c.error)) << error.toStdString();
        else
            EXPECT_EQ(bank.value(RegHolding, 2), 6);
    }
}

TEST(SimBank, PatternsMoveTheirValues)
{
    sim::Bank bank(100);
    sim::Pattern ramp, sine, toggle;
    // A bare address takes the table passed in; a prefix such as "ir:" overrides it.
    ASSERT_TRUE(sim::parsePattern("7", sim::Pattern::Ramp, RegHolding, bank, ramp));
    ASSERT_TRUE(sim::parsePattern("ir:3", sim::Pattern::Sine, RegHolding, bank, sine));
    ASSERT_TRUE(sim::parsePattern("0", sim::Pattern::Toggle, RegCoils, bank, toggle));
    EXPECT_EQ(ramp.table, RegHolding);
    EXPECT_EQ(sine.table, RegInput);
    for (const char* bad : {"100", "zz:1", "hr:", "hr:1:2", "-1"}) {
        sim::Pattern p;
        EXPECT_FALSE(sim::parsePattern(bad, sim::Pattern::Ramp, RegHolding, bank, p)) << bad;
    }

    // Set after the pattern was parsed, so the ramp must count on from what the bank holds by
    // then: 65534 goes to 65535 and then wraps to 0.
    bank.setValue(RegHolding, 7, 65534);
    QList<int> ramps, toggles, sines;
    for (int step = 0; step < sim::kSinePeriod; ++step) {
        sim::applyPatterns(bank, {ramp, sine, toggle}, step);
        ramps << bank.value(RegHolding, 7);
        toggles << bank.value(RegCoils, 0);
        sines << bank.value(RegInput, 3);
    }
    EXPECT_EQ(ramps.mid(0, 3), QList<int>({65535, 0, 1}));
    EXPECT_EQ(toggles.mid(0, 3), QList<int>({1, 0, 1}));
    // The sine follows the step instead of the stored value: it swings by 1000 around 1000,
    // peaking a quarter into the period and reaching 0 at three quarters.
    EXPECT_EQ(sines[0], 1000);
    EXPECT_EQ(sines[sim::kSinePeriod / 4], 2000);
    EXPECT_EQ(sines[3 * sim::kSinePeriod / 4], 0);
}

}  // namespace
