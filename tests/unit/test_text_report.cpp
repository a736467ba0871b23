// Text reports: the message composed from a report block and the ring of message slots.
#include <gtest/gtest.h>

#include <QByteArray>
#include <map>

#include "modbus/text_report.h"

namespace {

// A fixed time keeps the expected strings exact. Formatted, it takes 19 characters, and the two
// spaces after it make a prefix of 21.
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 9));

// A report block: 12 header bytes with function 0x30, the length byte, the text.
QByteArray report(const QByteArray& text, int declaredLength = -1)
{
    // A negative declaredLength means the true text size. Giving another value lets a case claim
    // more or fewer bytes than follow. The function code lands at offset 7, the length byte at
    // offset 12 and the text at 13.
    return QByteArray::fromHex("030000000000" "01" "30" "00000000") + char(declaredLength < 0 ? text.size() : declaredLength)
           + text;
}

// Here length is the number of bytes received, not the text length. Passing less than the buffer
// holds imitates a short block lying in a larger buffer.
QByteArray compose(const QByteArray& block, int length = -1)
{
    return composeTextReport(reinterpret_cast<const quint8*>(block.constData()), length < 0 ? block.size() : length,
                             kNow);
}

TEST(TextReport, RecognisedByItsFunctionCode)
{
    EXPECT_TRUE(isTextReport(reinterpret_cast<const quint8*>(report("x").constData())));
    // A read answer has 03 at offset 7, where a report has 30.
    const QByteArray answer = QByteArray::fromHex("0000000000060103020001");
    EXPECT_FALSE(isTextReport(reinterpret_cast<const quint8*>(answer.constData())));
}

TEST(TextReport, MessageIsTheTimeAndTheTextAfterItsFirstPairOfSpaces)
{
    struct Case {
        const char* name;
        QByteArray block;
        int length;
        QByteArray expected;
    };
    // The block proper is 12 + 1 + 6 = 19 bytes, yet its length byte claims 16, which reaches over
    // the stale text. Reading past byte 19 would find the pair of spaces there and yield "old
    // text" instead of "alarm".
    const QByteArray earlier = report("xalarm", 16) + "  old text";  // bytes of an earlier block behind it
    // The prefix counts towards the limit of 199, so 199 - 21 = 178 letters remain. With three
    // spaces, the first two are the pair and the third stays in the text.
    const Case cases[] = {
        {"after the pair", report("12:00:01  door open"), -1, "2024-03-05 14:07:09  door open"},
        {"no pair drops the first byte", report("alarm"), -1, "2024-03-05 14:07:09  larm"},
        {"only the first pair counts", report("a  b  c"), -1, "2024-03-05 14:07:09  b  c"},
        {"three spaces", report("a   b"), -1, "2024-03-05 14:07:09   b"},
        {"text ends at its length", report("abcdefgh", 5), -1, "2024-03-05 14:07:09  bcde"},
        {"text ends at a zero byte", report(QByteArray("ab\0  cd", 7)), -1, "2024-03-05 14:07:09  b"},
        {"text ends with the block", earlier, 19, "2024-03-05 14:07:09  alarm"},
        {"empty text", report(""), -1, "2024-03-05 14:07:09  "},
        {"no length byte received", report("  text"), 12, "2024-03-05 14:07:09  "},
        {"cut to 199 bytes", report("  " + QByteArray(250, 'a')), -1, "2024-03-05 14:07:09  " + QByteArray(178, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compose(c.block, c.length), c.expected);
    }
}

struct FakeStore {
    int count = 0;
    std::map<int, QByteArray> slotTexts;
    int messageCount() const { return count; }
    void setMessageCount(int n) { count = n; }
    void setMessage(int slot, const char* text) { slotTexts[slot] = text; }
};

TEST(TextReport, MessagesFillTheRingOfFiveSlots)
{
    FakeStore store;
    // The sixth message, "5", wraps round to slot 0 and overwrites "0", which leaves the count at
    // 1.
    for (int i = 0; i < 6; ++i)
        storeMessage(store, QByteArray::number(i));
    EXPECT_EQ(store.count, 1);
    EXPECT_EQ(store.slotTexts,
              (std::map<int, QByteArray>{{0, "5"}, {1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}}));

    // Valid slots are 0 to 4. A count below, just past or far past them must restart at slot 0
    // rather than write outside the ring.
    for (int outside : {-1, 5, 77}) {
        SCOPED_TRACE(outside);
        store.count = outside;
        store.slotTexts.clear();
        storeMessage(store, "m");
        EXPECT_EQ(store.count, 1);
        EXPECT_EQ(store.slotTexts, (std::map<int, QByteArray>{{0, "m"}}));
    }
}

}  // namespace
