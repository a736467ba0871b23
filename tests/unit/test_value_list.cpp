// The values of a control text.
#include <gtest/gtest.h>

#include "modbus/value_list.h"

namespace {

TEST(ValueList, PiecesBetweenSpacesAsSixteenBitIntegers)
{
    struct Case {
        QByteArray text;
        ValueList expected;
    };
    const Case cases[] = {
        {"12 -5 300", {12, 0xFFFB, 300}},
        {"7  8", {7, 8}},
        {"  7 8  ", {7, 8}},
        {"-1", {0xFFFF}},
        {"-32768 65535", {0x8000, 0xFFFF}},
        {"0 -0", {0, 0}},
        {"", {}},
        {"   ", {}},
        {"007 5", {7, 5}},
        {"+5", {5}},
        {"000000000000000000065535", {0xFFFF}},
        {"65280 4", {0xFF00, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QByteArray refused = "left over";
        EXPECT_EQ(parseValueList(c.text, &refused), c.expected);
        EXPECT_TRUE(refused.isEmpty()) << refused.toStdString();
    }
}

// One piece that is not an integer from -32768 to 65535 refuses the whole text: no values at all,
// and the first such piece is named.
TEST(ValueList, AnyOtherPieceRefusesTheText)
{
    struct Case {
        QByteArray text;
        QByteArray refused;
    };
    const Case cases[] = {
        {"abc", "abc"},
        {"12abc", "12abc"},
        {"nan", "nan"},
        {"on", "on"},
        {"12.5", "12.5"},
        {"1e308", "1e308"},
        {"70000", "70000"},
        {"65536", "65536"},
        {"-32769", "-32769"},
        {"99999999999999999999999", "99999999999999999999999"},
        {"0x10", "0x10"},
        {"-", "-"},
        {"+", "+"},
        {"--5", "--5"},
        {"1 x 2", "x"},
        {"1 2 3.0 y", "3.0"},
        {"7\t8", "7\t8"},
        {"5\n", "5\n"},
        {"\xef\xbc\x95", "\xef\xbc\x95"},  // a full-width digit five
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QByteArray refused;
        EXPECT_TRUE(parseValueList(c.text, &refused).isEmpty());
        EXPECT_EQ(refused, c.refused);
        EXPECT_TRUE(parseValueList(c.text).isEmpty());
    }
}

TEST(ValueList, AtMostOneHundredValuesFromTheFirst199Characters)
{
    QByteArray many;
    for (int i = 0; i < 150; ++i)
        many += "1 ";
    const ValueList values = parseValueList(many);
    ASSERT_EQ(values.size(), 100);
    EXPECT_EQ(values.last(), 1);

    // A number that straddles character 199 is read as far as it lies within them.
    const QByteArray cut = QByteArray(197, ' ') + "12345";
    EXPECT_EQ(parseValueList(cut), (ValueList{12}));

    // A bad piece as the last of the 199 characters refuses the text all the same.
    QByteArray refused;
    EXPECT_TRUE(parseValueList(QByteArray("1 ").repeated(99) + "x", &refused).isEmpty());
    EXPECT_EQ(refused, "x");
}

}  // namespace
