// Control write frames of both builds.
#include <gtest/gtest.h>

#include "modbus/lw_write_frames.h"
#include "modbus/write_frames.h"
#include "support/records.h"

namespace {

// Both tests share this layout. The regbridge builder returns only bytes, so awaitsAnswer is
// compared in the lw test alone.
struct Case {
    const char* name;
    RegisterPoint point;
    QByteArray text;
    const char* frameHex;  // empty: no frame
    bool awaitsAnswer;
};

TEST(WriteFrames, RegbridgeFrames)
{
    // In each frame here the length byte stays 6, even with two registers, where 11 bytes follow
    // it. Wide numbers lose their high bits: unit 300 is 0x12C and goes out as 2C, address 0x12345
    // as 2345.
    const Case cases[] = {
        {"holding: all values, function 0x26, length byte 6", pointOf(RegHolding, 40, 2), "100 -1",
         "000000000006022600280002040064FFFF", false},
        {"holding one value", pointOf(RegHolding, 40, 2), "100", "000000000006022600280001020064", false},
        {"coil: function 6, first value", pointOf(RegCoils, 5, 1), "1 2", "000000000006010600050001", false},
        {"input register", pointOf(RegInput, 7, 3), "-32768", "000000000006030600078000", false},
        {"discrete input", pointOf(RegDiscreteInputs, 7, 3), "-1", "00000000000603060007FFFF", false},
        {"unknown type", pointOf(RegUnknown, 7, 3), "9", "000000000006030600070009", false},
        {"unit and address as their low bits", pointOf(RegCoils, 0x12345, 300), "1", "0000000000062C0623450001", false},
        {"no values", pointOf(RegHolding, 40, 2), "  ", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Passing both sides through toHex evens out upper and lower case and makes a mismatch
        // readable.
        EXPECT_EQ(buildControlWrite(c.point, parseValueList(c.text)).toHex(),
                  QByteArray::fromHex(c.frameHex).toHex());
    }
}

TEST(WriteFrames, LwFrames)
{
    // Coils are packed from the lowest bit up: 1 0 1 1 0 0 0 0 gives 1 + 4 + 8 = 0x0D, and the
    // ninth starts a new byte, 01. Here the length field follows the data, 7 + 2 = 9. A Bit point
    // uses function 0x16 only from two values on; with one it sends function 6.
    const Case cases[] = {
        {"single coil on", pointOf(RegCoils, 5, 1), "1", "00000000000601050005FF00", true},
        {"single coil off", pointOf(RegCoils, 5, 1), "0", "000000000006010500050000", true},
        {"single coil takes bit 0", pointOf(RegCoils, 5, 1), "2", "000000000006010500050000", true},
        {"nine coils", pointOf(RegCoils, 16, 1), "1 0 1 1 0 0 0 0 1", "000000000009010F00100009020D01", true},
        {"eight coils, bit 0 of each", pointOf(RegCoils, 0, 1), "3 2 1 1 1 1 1 1", "000000000008010F0000000801FD", true},
        {"single register", pointOf(RegHolding, 40, 2), "100", "000000000006020600280064", true},
        {"single register of a Bit point", pointOf(RegHolding, 40, 2, TypeBit), "100", "000000000006020600280064", true},
        {"multiple registers", pointOf(RegHolding, 40, 2), "100 -1", "00000000000B021000280002040064FFFF", false},
        {"float, high word first", pointOf(RegHolding, 40, 2, TypeFloat), "16672 0", "00000000000B0210002800020441200000", false},
        {"mask write", pointOf(RegHolding, 40, 2, TypeBit), "65280 4", "00000000000802160028FF000004", true},
        {"mask write sends every value", pointOf(RegHolding, 40, 2, TypeBit), "1 2 3", "00000000000A02160028000100020003", true},
        {"discrete input", pointOf(RegDiscreteInputs, 5, 1), "1", "", false},
        {"input register", pointOf(RegInput, 5, 1), "1", "", false},
        {"unknown type", pointOf(RegUnknown, 5, 1), "1", "", false},
        {"no values", pointOf(RegCoils, 5, 1), "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const lw::WriteFrame frame = lw::buildControlWrite(c.point, parseValueList(c.text));
        EXPECT_EQ(frame.bytes.toHex(), QByteArray::fromHex(c.frameHex).toHex());
        // Multiple register writes expect no answer, unlike the other frames, and a case without a
        // frame must not claim to await one.
        EXPECT_EQ(frame.awaitsAnswer, c.awaitsAnswer);
    }
}

TEST(WriteFrames, LargestFrameCarriesOneHundredRegisters)
{
    // The hundredth 9 is character 199 and only the space after it is cut, so no value is lost.
    const QByteArray text = QByteArray("9 ").repeated(100);  // 200 characters, 100 values in the first 199
    const QByteArray frame = lw::buildControlWrite(pointOf(RegHolding, 0, 1), parseValueList(text)).bytes;
    // 13 bytes come before the data, and 100 registers take 200.
    ASSERT_EQ(frame.size(), 213);
    EXPECT_EQ(frame.mid(4, 2).toHex(), "00cf");   // 207 bytes follow the length field
    // The register count, 100 or 0x0064, then the byte count, 200 or 0xC8, which still fits its
    // single byte.
    EXPECT_EQ(frame.mid(10, 3).toHex(), "0064c8");
    EXPECT_EQ(frame.right(2).toHex(), "0009");
}

}  // namespace
