// The values of a control text.
#include <gtest/gtest.h>

#include "modbus/value_list.h"

namespace {

struct Case {
    QByteArray text;
    ValueList expected;
};

TEST(ValueList, PiecesBetweenSpacesAsSixteenBitIntegers)
{
    const Case cases[] = {
        {"12 -5 300", {12, 0xFFFB, 300}},
        {"7  8", {7, 8}},
        {"  7 8  ", {7, 8}},
        {"abc", {0}},
        {"1 x 2", {1, 0, 2}},
        {"70000", {4464}},
        {"-1", {0xFFFF}},
        {"99999999999", {0}},
        {"0x10", {0}},
        {"", {}},
        {"   ", {}},
        {"007 5", {7, 5}},
        {"+5", {5}},
        {"65280 4", {0xFF00, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(parseValueList(c.text), c.expected);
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
}

}  // namespace
