// regbridge's answer decoding: raw values by data type, scaling, limits, bits, received length.
#include <gtest/gtest.h>

#include <QByteArray>
#include <cmath>
#include <map>

#include "modbus/decode.h"
#include "modbus/limits.h"

namespace {

using Stored = std::map<int, double>;

// A limit in force. A default Limit, written {} in the tables below, sets none.
Limit limit(double value) { return Limit{true, value}; }

// The defaults k = 1 and zero = 0 leave the raw value as it is.
PollSlot slotAt(DataTypeCode type, int offset, int index, double k = 1, double zero = 0)
{
    PollSlot slot;
    slot.dtypeCode = type;
    slot.offset = offset;
    slot.index = index;
    slot.k = k;
    slot.zero = zero;
    return slot;
}

// A read answer: header with length byte 6, function, byte count, then the data.
QByteArray answer(quint8 function, const QByteArray& data)
{
    // Nine bytes come before the data, so register r starts at byte 9 + 2 * r. The tests on
    // received length below count on this.
    return QByteArray::fromHex("000000000006") + char(1) + char(function) + char(data.size()) + data;
}

// Returns what the decoder stored, by slot index; a slot that stored nothing is absent from the
// map. A negative length means that the whole frame arrived.
Stored decode(const PollRequest& request, const QByteArray& frame, int length = -1)
{
    Stored stored;
    decodeResponse(request, reinterpret_cast<const quint8*>(frame.constData()),
                   length < 0 ? frame.size() : length, [&](int index, double v) { stored[index] = v; });
    return stored;
}

PollRequest requestOf(RegCode reg, const QVector<PollSlot>& slotList)
{
    PollRequest request;
    request.reg = reg;
    request.slotList = slotList;
    return request;
}

// One register answer and the value it must give: expected is the raw value * k + zero.
struct RegisterCase {
    const char* name;
    DataTypeCode type;
    const char* dataHex;
    double k, zero;
    double expected;
};

// Each case runs for holding and for input registers with a single slot at offset 0. The byte case
// takes 0x34 = 52 from 1234, and the scaled case turns 0x03E8 = 1000 into 1000 * 0.1 - 5 = 95.
TEST(Decode, RegisterValuesByDataType)
{
    const RegisterCase cases[] = {
        {"float", TypeFloat, "41200000", 1, 0, 10.0},
        {"dword reads signed", TypeDword, "FFFFFFFF", 1, 0, -1},
        {"dword high word first", TypeDword, "00010000", 1, 0, 65536},
        {"long", TypeLong, "FFFFFFFE", 1, 0, -2},
        {"short", TypeShort, "FFFE", 1, 0, -2},
        {"word", TypeWord, "FFFE", 1, 0, 65534},
        {"byte is the low byte", TypeByte, "1234", 1, 0, 52},
        {"bit is bit 0 of the low byte", TypeBit, "0003", 1, 0, 1},
        {"bit ignores the high byte", TypeBit, "0102", 1, 0, 0},
        {"scaled", TypeWord, "03E8", 0.1, -5, 95},
    };
    for (const RegisterCase& c : cases) {
        for (RegCode reg : {RegHolding, RegInput}) {
            SCOPED_TRACE(std::string(c.name) + (reg == RegHolding ? " holding" : " input"));
            const Stored stored = decode(requestOf(reg, {slotAt(c.type, 0, 7, c.k, c.zero)}),
                                         answer(reg, QByteArray::fromHex(c.dataHex)));
            // Index 7 must be present before at() looks it up, since at() throws for a missing
            // key.
            ASSERT_EQ(stored.count(7), 1u);
            EXPECT_DOUBLE_EQ(stored.at(7), c.expected);
        }
    }
}

TEST(Decode, SlotsTakeTheirOwnRegisters)
{
    // Offsets count registers; a float at 1 takes registers 1 and 2.
    const PollRequest request = requestOf(
        RegHolding, {slotAt(TypeWord, 0, 1), slotAt(TypeFloat, 1, 2), slotAt(TypeShort, 3, 3)});
    // The registers are 0005, 4120, 0000 and 8000. The last one, read as a signed short, is
    // -32768.
    const Stored stored = decode(request, answer(3, QByteArray::fromHex("0005" "41200000" "8000")));
    EXPECT_EQ(stored, (Stored{{1, 5}, {2, 10.0}, {3, -32768}}));
}

TEST(Decode, TypesWithoutConversionAndOtherRequestsStoreNothing)
{
    const QByteArray frame = answer(3, QByteArray::fromHex("12345678"));
    EXPECT_TRUE(decode(requestOf(RegHolding, {slotAt(TypeUnknown, 0, 1), slotAt(TypeDouble, 0, 2),
                                              slotAt(TypeFloatLow, 0, 3)}),
                       frame)
                    .empty());
    // A word slot is stored for a holding register request, so here it is the unknown register
    // kind that keeps it out.
    EXPECT_TRUE(decode(requestOf(RegUnknown, {slotAt(TypeWord, 0, 1)}), frame).empty());
}

TEST(Decode, BitsOfCoilAndDiscreteInputAnswers)
{
    for (RegCode reg : {RegCoils, RegDiscreteInputs}) {
        SCOPED_TRACE(int(reg));
        // Bit slots are neither scaled nor limited.
        PollSlot limited = slotAt(TypeBit, 2, 3, 0, 7);
        // Scaling with k = 0 and zero = 7 would give 7, and the limit would then make it -5. The
        // expected 1 shows that neither step is applied.
        limited.max = limit(-5);
        const PollRequest request = requestOf(
            reg, {slotAt(TypeBit, 0, 1), slotAt(TypeBit, 1, 2), limited, slotAt(TypeBit, 10, 4), slotAt(TypeBit, 9, 5)});
        // 05 sets bits 0 and 2, and 04 in the second byte sets bit 10, so offsets 1 and 9 read 0.
        const Stored stored = decode(request, answer(reg, QByteArray::fromHex("0504")));
        EXPECT_EQ(stored, (Stored{{1, 1}, {2, 0}, {3, 1}, {4, 1}, {5, 0}}));
    }
}

struct LimitCase {
    const char* name;
    Limit max, min;
    double value, expected;
};

// The order shows when min lies above max: 30 is first cut to 10 and then raised to 50.
// Not-a-number is replaced by the upper limit but passes the lower one unchanged.
TEST(Decode, LimitsUpperThenLower)
{
    const double nan = std::nan("");
    const LimitCase cases[] = {
        {"above max", limit(100), {}, 120, 100},
        {"below min", {}, limit(0), -3, 0},
        {"max text not a number counts as 0", limit(0), {}, 5, 0},
        {"no limits", {}, {}, 30, 30},
        {"within", limit(100), limit(0), 50, 50},
        {"min above max wins", limit(10), limit(50), 30, 50},
        {"max replaces not a number", limit(7), {}, nan, 7},
        {"min leaves not a number", {}, limit(7), nan, nan},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const double v = applyLimits(c.value, c.max, c.min);
        // Not-a-number is unequal even to itself, so it needs a check of its own.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(v));
        else
            EXPECT_DOUBLE_EQ(v, c.expected);
    }
    // The decoder applies them after scaling.
    PollSlot slot = slotAt(TypeWord, 0, 1, 0.1, -5);
    // 1000 scales to 95 and is cut to 90. Limiting before scaling would give 90 * 0.1 - 5 = 4
    // instead.
    slot.max = limit(90);
    EXPECT_EQ(decode(requestOf(RegHolding, {slot}), answer(3, QByteArray::fromHex("03E8"))), (Stored{{1, 90}}));
}

TEST(Decode, SlotsBeyondTheReceivedBlockAreNotStored)
{
    // 13 bytes arrived: register 0 and 1 only; the buffer holds an earlier answer behind them.
    const QByteArray frame = answer(3, QByteArray::fromHex("0001" "0002" "41200000"));
    const PollRequest request = requestOf(
        RegHolding, {slotAt(TypeWord, 0, 1), slotAt(TypeDword, 0, 2), slotAt(TypeWord, 2, 3), slotAt(TypeFloat, 1, 4)});
    // 13 bytes are 9 plus two registers. The dword is 0x00010002 = 65538, while the float at 1
    // would need bytes up to 15.
    EXPECT_EQ(decode(request, frame, 13), (Stored{{1, 1}, {2, 65538}}));
    // One byte less splits register 1, so the dword is lost as well.
    EXPECT_EQ(decode(request, frame, 12), (Stored{{1, 1}}));

    const PollRequest bits = requestOf(RegCoils, {slotAt(TypeBit, 7, 1), slotAt(TypeBit, 8, 2)});
    // 10 bytes hold one data byte, 80, whose bit 7 is set. Bit 8 lies in the FF behind it.
    EXPECT_EQ(decode(bits, answer(1, QByteArray::fromHex("80FF")), 10), (Stored{{1, 1}}));

    // Never past the 1024-byte receive buffer, whatever length is claimed.
    QByteArray large = answer(3, QByteArray(2000, char(0x11)));
    // Register 506 takes bytes 1021 and 1022. Register 507 would take 1023 and 1024, one past the
    // last index of the buffer.
    const PollRequest far = requestOf(RegHolding, {slotAt(TypeWord, 506, 1), slotAt(TypeWord, 507, 2)});
    EXPECT_EQ(decode(far, large), (Stored{{1, 0x1111}}));
    // Bit 8 * 1014 is in byte 9 + 1014 = 1023, the last one, and 0x11 has its bit 0 set.
    const PollRequest farBits = requestOf(RegCoils, {slotAt(TypeBit, 8 * 1014, 1), slotAt(TypeBit, 8 * 1015, 2)});
    EXPECT_EQ(decode(farBits, large), (Stored{{1, 1}}));
}

// Byte 5 is the low byte of the length field. The Regbridge build decodes the answer with 6 there
// and refuses the one with 9; the Early build decodes both.
TEST(Decode, LengthByteDecidesUnlessTheBuildDecodesAnyLength)
{
    const BuildOptions regbridge = BuildOptions::forBuild(Build::Regbridge);
    const BuildOptions early = BuildOptions::forBuild(Build::Early);
    const QByteArray six = answer(3, QByteArray::fromHex("0001"));
    QByteArray nine = six;
    nine[5] = 9;
    const auto* sixBytes = reinterpret_cast<const quint8*>(six.constData());
    const auto* nineBytes = reinterpret_cast<const quint8*>(nine.constData());
    EXPECT_TRUE(shouldDecode(sixBytes, regbridge));
    EXPECT_FALSE(shouldDecode(nineBytes, regbridge));
    EXPECT_TRUE(shouldDecode(sixBytes, early));
    EXPECT_TRUE(shouldDecode(nineBytes, early));
}

}  // namespace
