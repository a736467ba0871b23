// Modbus frames read as text: the frames both builds send, the answers devices give, and frames
// that end before their fields do.
#include <gtest/gtest.h>

#include "modbus/frames.h"
#include "modbus/lw_write_frames.h"
#include "modbus/write_frames.h"
#include "support/records.h"
#include "toolsupport/frame_describe.h"

namespace {

// Checks the line of text that describeFrame gives for a Modbus TCP frame. Requests come mostly
// from the builders the drivers use, while answers and truncated frames are spelled out in hex, so
// that they can hold what no builder produces. Each frame goes through describe() together with
// its direction, which the caller must state because the same function code has other fields in a
// request than in an answer. The result is compared as a whole string, so spacing and punctuation
// count as well.
QString describe(const QByteArray& frame, FrameDirection direction)
{
    return describeFrame(reinterpret_cast<const quint8*>(frame.constData()), int(frame.size()), direction);
}

// The buffer must have its full size first, since buildReadRequest writes through a bare pointer
// and cannot enlarge it.
QByteArray readRequest(int transaction, int unit, int function, int start, int quantity)
{
    QByteArray frame(kReadRequestSize, '\0');
    buildReadRequest(reinterpret_cast<quint8*>(frame.data()), transaction, unit, function, start, quantity);
    return frame;
}

// The builder chooses the function code from the register type, the data type and the number of
// values. For holding registers "100" gives function 6, "100 -1" gives 16, and two values with
// TypeBit give the mask write 22.
QByteArray lwWrite(const RegisterPoint& point, const char* text)
{
    return lw::buildControlWrite(point, parseValueList(text)).bytes;
}

struct Case {
    const char* name;
    QByteArray frame;
    FrameDirection direction;
    const char* text;
};

TEST(FrameDescribe, FramesTheDriversSend)
{
    const auto request = FrameDirection::Request;
    // Values show as the unsigned 16 bits on the wire, so -1 reads back as 65535. The nine coils 1
    // 0 1 1 0 0 0 0 1 are packed into bytes 0D and 01; each byte is printed from its lowest bit,
    // and the second stops after one bit because the quantity is 9. A mask write is worded as "and
    // ... or ..." only with two values; with three they are listed plainly. A coil written with 2
    // goes out as off, so "on" does not mean any nonzero value.
    const Case cases[] = {
        {"read holding", readRequest(5, 1, 3, 100, 20), request,
         "tx 5 unit 1 read holding registers (3) address 100 quantity 20"},
        {"read coils", readRequest(7, 2, 1, 16, 9), request, "tx 7 unit 2 read coils (1) address 16 quantity 9"},
        {"read input", readRequest(0, 3, 4, 0, 1), request, "tx 0 unit 3 read input registers (4) address 0 quantity 1"},
        {"regbridge holding write",
         buildControlWrite(pointOf(RegHolding, 40, 2), parseValueList("100 -1")), request,
         "tx 0 unit 2 write registers (0x26) address 40 quantity 2 4 bytes: 100 65535"},
        {"regbridge coil write", buildControlWrite(pointOf(RegCoils, 5, 1), parseValueList("1")), request,
         "tx 0 unit 1 write single register (6) address 5 value 1"},
        {"coil on", lwWrite(pointOf(RegCoils, 5, 1), "1"), request, "tx 0 unit 1 write single coil (5) address 5 on"},
        {"coil off", lwWrite(pointOf(RegCoils, 5, 1), "2"), request, "tx 0 unit 1 write single coil (5) address 5 off"},
        {"coils, bits lowest first, as many as the quantity", lwWrite(pointOf(RegCoils, 16, 1), "1 0 1 1 0 0 0 0 1"),
         request, "tx 0 unit 1 write multiple coils (15) address 16 quantity 9 2 bytes: 10110000 1"},
        {"single register", lwWrite(pointOf(RegHolding, 40, 2), "100"), request,
         "tx 0 unit 2 write single register (6) address 40 value 100"},
        {"two masks", lwWrite(pointOf(RegHolding, 40, 2, TypeBit), "65280 4"), request,
         "tx 0 unit 2 mask write register (22) address 40 and 0xFF00 or 0x0004"},
        {"mask write with three values", lwWrite(pointOf(RegHolding, 40, 2, TypeBit), "1 2 3"), request,
         "tx 0 unit 2 mask write register (22) address 40 values 1 2 3"},
        {"multiple registers", lwWrite(pointOf(RegHolding, 40, 2), "100 -1"), request,
         "tx 0 unit 2 write multiple registers (16) address 40 quantity 2 4 bytes: 100 65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(c.frame, c.direction).toStdString(), c.text);
    }
}

TEST(FrameDescribe, AnswersExceptionsAndTextReports)
{
    const auto answer = FrameDirection::Answer;
    // Spaces in the hex only group digits, as fromHex skips them. The transaction shown is byte 0
    // alone: 05 00 reads as 5, not 1280. Function codes 83 and 90 are 3 and 16 with the top bit
    // set, which marks an exception. A bit answer carries no quantity, so all eight bits of each
    // byte appear, padding included. The text report takes its length from byte 12, here 6,
    // although the header's length field is 0, and its unprintable last byte is escaped.
    const Case cases[] = {
        {"registers", QByteArray::fromHex("05000000000701030400 64FFFF"), answer,
         "tx 5 unit 1 read holding registers (3) 4 bytes: 100 65535"},
        {"coils", QByteArray::fromHex("070000000004020101 0D"), answer, "tx 7 unit 2 read coils (1) 1 byte: 10110000"},
        {"discrete inputs over two bytes", QByteArray::fromHex("0000000000050102020180"), answer,
         "tx 0 unit 1 read discrete inputs (2) 2 bytes: 10000000 00000001"},
        {"exception", QByteArray::fromHex("050000000003018302"), answer,
         "tx 5 unit 1 read holding registers (3) exception 2 illegal data address"},
        {"exception to a write", QByteArray::fromHex("000000000003019004"), answer,
         "tx 0 unit 1 write multiple registers (16) exception 4 server device failure"},
        {"echo of a multiple write", QByteArray::fromHex("000000000006011000100009"), answer,
         "tx 0 unit 1 write multiple registers (16) address 16 quantity 9"},
        {"echo of a single write", QByteArray::fromHex("00000000000601060005FFFF"), answer,
         "tx 0 unit 1 write single register (6) address 5 value 65535"},
        {"text report", QByteArray::fromHex("000000000000013000000000 06") + QByteArray("ab  c\x01"), answer,
         "tx 0 unit 1 text report (0x30): \"ab  c\\x01\""},
        {"unknown function", QByteArray::fromHex("0000000000060141 01020304"), answer,
         "tx 0 unit 1 function 0x41, 4 data bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(c.frame, c.direction).toStdString(), c.text);
    }
}

TEST(FrameDescribe, FieldsBeyondTheFrameAreLeftOut)
{
    // What did arrive is still shown and "(cut short)" closes the line. The first row announces 4
    // data bytes but holds 2, so only the value 100 appears; the text row announces 9 characters
    // and holds 2. The function code is byte 7, so a frame of 5 bytes cannot even be named and
    // only its size is given.
    const Case cases[] = {
        {"data shorter than its count", QByteArray::fromHex("0500000000070103040064"), FrameDirection::Answer,
         "tx 5 unit 1 read holding registers (3) 4 bytes: 100 (cut short)"},
        {"request without quantity", QByteArray::fromHex("05000000000601030064"), FrameDirection::Request,
         "tx 5 unit 1 read holding registers (3) address 100 (cut short)"},
        {"exception without code", QByteArray::fromHex("0500000000030183"), FrameDirection::Answer,
         "tx 5 unit 1 read holding registers (3) exception (cut short)"},
        {"text longer than the frame", QByteArray::fromHex("000000000000013000000000 09") + QByteArray("hi"),
         FrameDirection::Answer, "tx 0 unit 1 text report (0x30): \"hi\" (cut short)"},
        {"no function code", QByteArray::fromHex("0500000000"), FrameDirection::Answer, "short frame of 5 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(c.frame, c.direction).toStdString(), c.text);
    }
}

TEST(FrameDescribe, LongValueListsShowTheirFirstValues)
{
    // Eight bytes up to the function code, then the byte count: 20 registers of two bytes make 40.
    QByteArray frame = QByteArray::fromHex("0100000000000103") + char(2 * 20);
    // A zero high byte and i as the low byte make register i hold the value i, so a skipped or
    // repeated value would show in the text.
    for (int i = 0; i < 20; ++i)
        frame += char(0) + QByteArray(1, char(i));
    // The expected text is derived from kShownValues and so follows a change of that limit,
    // provided it stays below the 20 values sent.
    QString expected = "tx 1 unit 1 read holding registers (3) 40 bytes:";
    for (int i = 0; i < kShownValues; ++i)
        expected += ' ' + QString::number(i);
    expected += QStringLiteral(" ... %1 more").arg(20 - kShownValues);
    EXPECT_EQ(describe(frame, FrameDirection::Answer), expected);

    // For bits the limit counts bytes, not single bits: 20 bytes of 01 give kShownValues groups,
    // each with its lowest bit first, and the remainder is reported in bytes.
    QByteArray bits = QByteArray::fromHex("0100000000000101") + char(20) + QByteArray(20, char(0x01));
    expected = "tx 1 unit 1 read coils (1) 20 bytes:";
    for (int i = 0; i < kShownValues; ++i)
        expected += " 10000000";
    expected += QStringLiteral(" ... %1 more bytes").arg(20 - kShownValues);
    EXPECT_EQ(describe(bits, FrameDirection::Answer), expected);

    // Bits past a write's quantity are not shown.
    const QByteArray coils = QByteArray::fromHex("000000000008010F 0010 0009 03 FF01FF");
    // Quantity 9 takes the eight bits of the first FF and the lowest bit of 01. The byte count of
    // 3 leaves one byte over, which is only counted; its value FF does not appear.
    EXPECT_EQ(describe(coils, FrameDirection::Request).toStdString(),
              "tx 0 unit 1 write multiple coils (15) address 16 quantity 9 3 bytes: 11111111 1 ... 1 more bytes");
}

TEST(FrameDescribe, HexBytes)
{
    // The lower-case "0a" comes back as "0A", so the output is upper case whatever the source
    // looked like.
    const QByteArray bytes = QByteArray::fromHex("00FF0a");
    EXPECT_EQ(hexBytes(reinterpret_cast<const quint8*>(bytes.constData()), 3), QStringLiteral("00 FF 0A"));
    // With a count of 0 the pointer must not be read, so null is allowed.
    EXPECT_EQ(hexBytes(nullptr, 0), QString());
}

}  // namespace
