// regbridge-lw's answer decoding: the eleven data type codes, word orders, offsetadd bits.
#include <gtest/gtest.h>

#include <QByteArray>
#include <map>

#include "modbus/lw_decode.h"

namespace {

using Stored = std::map<int, double>;

// Builds answers by hand and checks what lw::decodeResponse stores from them. A request made of
// slots says what was asked, answer() puts a header before the data bytes, and decode() collects
// the index and value pairs from the callback in a map. An index that is absent from the map was
// not stored at all, which keeps it apart from a stored 0; the tests on foreign and short answers
// depend on that.
PollSlot slotAt(DataTypeCode type, int offset, int index, int offsetadd = 0)
{
    PollSlot slot;
    slot.dtypeCode = type;
    slot.offset = offset;
    slot.index = index;
    slot.offsetadd = offsetadd;
    // A factor of 1 lets the raw value through; the scaling test sets its own.
    slot.k = 1;
    return slot;
}

lw::PollRequest requestOf(RegCode reg, const QVector<PollSlot>& slotList)
{
    lw::PollRequest request;
    request.regCode = reg;
    request.slotList = slotList;
    return request;
}

// The header's length field stays 06 whatever the data, and the count is a single byte, so 2000
// data bytes are announced as 208. The tests therefore steer the decoder by the length passed to
// decode().
QByteArray answer(quint8 function, const QByteArray& data)
{
    return QByteArray::fromHex("000000000006") + char(1) + char(function) + char(data.size()) + data;
}

// A length shorter than the frame plays an answer that has only partly arrived; a negative one
// means the whole frame.
Stored decode(const lw::PollRequest& request, const QByteArray& frame, int length = -1)
{
    Stored stored;
    lw::decodeResponse(request, reinterpret_cast<const quint8*>(frame.constData()),
                       length < 0 ? frame.size() : length, [&](int index, double v) { stored[index] = v; });
    return stored;
}

struct Case {
    const char* name;
    DataTypeCode type;
    int offsetadd;
    const char* dataHex;
    double expected;
};

TEST(LwDecode, RawValuesByDataTypeCode)
{
    // For TypeBit, offsetadd is taken mod 32 and only the low byte has bits: 35 reads bit 3, while
    // 51 becomes 19 and gives 0. For TypeWord, 20 to 35 select bits 0 to 15, so 35 reads bit 15 of
    // 8001 as 1 and 21 reads bit 1 as 0; 19 and 36 lie outside and give the whole word, 32769.
    // TypeByte keeps the low byte, 0x34 or 52.
    const Case cases[] = {
        {"float high word first", TypeFloat, 0, "41200000", 10.0},
        {"float low word first", TypeFloatLow, 0, "00004120", 10.0},
        {"long high word first", TypeLong, 0, "FFFFFFFE", -2},
        {"long low word first", TypeLongLow, 0, "FFFEFFFF", -2},
        {"dword high word first", TypeDword, 0, "00010000", 65536},
        {"dword low word first", TypeDwordLow, 0, "00000001", 65536},
        {"dword reads signed", TypeDword, 0, "FFFFFFFF", -1},
        {"double lowest word first", TypeDouble, 0, "000000000000" "3FF0", 1.0},
        {"short", TypeShort, 0, "FFFE", -2},
        {"byte", TypeByte, 0, "1234", 52},
        {"bit 3 of the low byte", TypeBit, 3, "0008", 1},
        {"bit 9 is past the low byte", TypeBit, 9, "FFFF", 0},
        {"bit 0", TypeBit, 0, "0003", 1},
        {"bit number taken mod 32", TypeBit, 35, "0008", 1},
        {"bit 20 is past the low byte, not bit 4", TypeBit, 20, "00FF", 0},
        {"bit 51 is bit 19, past the low byte", TypeBit, 51, "00FF", 0},
        {"word", TypeWord, 0, "8001", 32769},
        {"word bit 0", TypeWord, 20, "8001", 1},
        {"word bit 15", TypeWord, 35, "8001", 1},
        {"word bit 1", TypeWord, 21, "8001", 0},
        {"word below the bit range", TypeWord, 19, "8001", 32769},
        {"word above the bit range", TypeWord, 36, "8001", 32769},
        {"unknown type decodes as float", TypeUnknown, 0, "41200000", 10.0},
    };
    for (const Case& c : cases) {
        // The register type also serves as the function code of the answer.
        for (RegCode reg : {RegHolding, RegInput}) {
            SCOPED_TRACE(std::string(c.name) + (reg == RegHolding ? " holding" : " input"));
            const Stored stored = decode(requestOf(reg, {slotAt(c.type, 0, 4, c.offsetadd)}),
                                         answer(reg, QByteArray::fromHex(c.dataHex)));
            // Must hold before at(), which throws for an index that was not stored.
            ASSERT_EQ(stored.count(4), 1u);
            EXPECT_DOUBLE_EQ(stored.at(4), c.expected);
        }
    }
}

TEST(LwDecode, ScalesLimitsAndTakesEachSlotsRegisters)
{
    // 03E8 is 1000, and times 0.1 it gives 100. The stored 90 shows that the limit comes last:
    // cutting to 90 before the shift by 5 would not end at 90.
    PollSlot scaled = slotAt(TypeWord, 0, 1);
    scaled.k = 0.1;
    scaled.zero = -5;
    scaled.max = Limit{true, 90};
    const lw::PollRequest request =
        requestOf(RegHolding, {scaled, slotAt(TypeFloatLow, 1, 2), slotAt(TypeShort, 3, 3)});
    EXPECT_EQ(decode(request, answer(3, QByteArray::fromHex("03E8" "00004120" "FFFF"))),
              (Stored{{1, 90}, {2, 10.0}, {3, -1}}));
}

TEST(LwDecode, BitRequests)
{
    // For coils the offset counts bits across bytes, each from its lowest: 05 sets bits 0 and 2,
    // and offset 10 is bit 2 of the second byte, 04.
    const lw::PollRequest request = requestOf(
        RegCoils, {slotAt(TypeBit, 0, 1), slotAt(TypeBit, 1, 2), slotAt(TypeBit, 2, 3), slotAt(TypeBit, 10, 4)});
    EXPECT_EQ(decode(request, answer(1, QByteArray::fromHex("0504"))), (Stored{{1, 1}, {2, 0}, {3, 1}, {4, 1}}));
}

TEST(LwDecode, AnswersThatAreNoReadAnswersStoreNothing)
{
    const lw::PollRequest request = requestOf(RegHolding, {slotAt(TypeWord, 0, 1)});
    // An exception, four write echoes and a zero code. The data 0102 would decode to 258 if any of
    // them were taken for a read answer.
    for (quint8 function : {0x83, 0x05, 0x06, 0x10, 0x16, 0x00}) {
        SCOPED_TRACE(int(function));
        EXPECT_TRUE(decode(request, answer(function, QByteArray::fromHex("0102"))).empty());
    }
    // Here the function code is a valid read, and the request's unknown register type alone
    // prevents storing.
    EXPECT_TRUE(decode(requestOf(RegUnknown, {slotAt(TypeWord, 0, 1)}), answer(3, QByteArray::fromHex("0102"))).empty());
}

TEST(LwDecode, SlotsBeyondTheReceivedBlockAreNotStored)
{
    const QByteArray frame = answer(3, QByteArray::fromHex("0001" "0002" "0003" "0004"));
    const lw::PollRequest request =
        requestOf(RegHolding, {slotAt(TypeWord, 0, 1), slotAt(TypeDwordLow, 0, 2), slotAt(TypeDouble, 0, 3)});
    // Data starts at byte 9, so the double needs bytes 9 to 16 and misses its last one when only
    // 16 bytes have arrived. The word and the dword end earlier and are stored. A length of 7
    // stops before the function code.
    EXPECT_EQ(decode(request, frame, 16), (Stored{{1, 1}, {2, 0x20001}}));
    EXPECT_TRUE(decode(request, frame, 7).empty());

    QByteArray large = answer(3, QByteArray(2000, char(0x22)));
    // The frame has 2009 bytes, yet offset 507, at bytes 1023 and 1024, is not stored, while
    // offset 506, at bytes 1021 and 1022, is.
    const lw::PollRequest far = requestOf(RegHolding, {slotAt(TypeWord, 506, 1), slotAt(TypeWord, 507, 2)});
    EXPECT_EQ(decode(far, large), (Stored{{1, 0x2222}}));
}

}  // namespace
