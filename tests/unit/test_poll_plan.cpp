// regbridge's poll plan: sorting by doubled address, grouping into requests within the frameLen
// window, the wide-value test, the slot bound and regbridge-early's step.
#include <gtest/gtest.h>

#include "config/poll_plan.h"

namespace {

RegisterPoint point(qint32 id, RegCode reg, qint32 add, DataTypeCode type = TypeWord, qint32 index = 0)
{
    // The texts and their codes are set together so that they agree. Conversion values and limits
    // keep their defaults unless a test sets them.
    RegisterPoint p;
    p.id = id;
    p.reg = regText(reg);
    p.regCode = reg;
    p.add = add;
    p.dtype = dataTypeText(type);
    p.dtypeCode = type;
    p.index = index;
    return p;
}

// Takes the list by value, so sorting leaves the caller's points alone. Tests may therefore pass
// points in any order and still get a plan built from sorted ones.
Plan planOf(PointList points, qint32 frameLen, Build build = Build::Regbridge)
{
    Plan plan;
    // The builder takes one point at a time and must get them in ascending order, as a request
    // starts at the address of the point that opens it.
    sortReadPoints(points);
    PlanBuilder builder(plan, frameLen, BuildOptions::forBuild(build));
    for (const RegisterPoint& p : points)
        builder.planPoint(p);
    return plan;
}

QList<qint32> offsets(const PollRequest& request)
{
    // These are doubled: neighbouring registers or bits differ by 2.
    QList<qint32> result;
    for (const PollSlot& slot : request.slotList)
        result << slot.offset;
    return result;
}

TEST(PollPlan, WordsSplitAtTheEdgeOfTheWindow)
{
    // With frameLen 29 offset 8 still fits and offset 10 does not, so 105 opens a second request.
    // The first one's quantity is 8 + 1 = 9.
    const Plan plan = planOf({point(1, RegHolding, 100), point(1, RegHolding, 101), point(1, RegHolding, 104),
                              point(1, RegHolding, 105)},
                             29);
    ASSERT_EQ(plan.size(), 2);
    EXPECT_EQ(plan[0].doubledStart / 2, 100);
    EXPECT_EQ(plan[0].quantity, 9);
    EXPECT_EQ(offsets(plan[0]), (QList<qint32>{0, 2, 8}));
    EXPECT_EQ(plan[1].doubledStart / 2, 105);
    EXPECT_EQ(plan[1].quantity, 1);
    EXPECT_EQ(plan[1].count(), 1);
}

TEST(PollPlan, WideValueMustFitWithItsSecondRegister)
{
    // At frameLen 31 the offset 10 is the last that fits. A word there needs nothing more, but a
    // wide value would also need offset 11, so it gets its own request.
    const Plan word = planOf({point(1, RegHolding, 100), point(1, RegHolding, 105, TypeWord)}, 31);
    ASSERT_EQ(word.size(), 1);
    EXPECT_EQ(offsets(word[0]), (QList<qint32>{0, 10}));
    EXPECT_EQ(word[0].quantity, 11);

    for (DataTypeCode wide : {TypeFloat, TypeLong, TypeDword})
        EXPECT_EQ(planOf({point(1, RegHolding, 100), point(1, RegHolding, 105, wide)}, 31).size(), 2) << wide;
    // The types of regbridge-lw are one-register types here.
    EXPECT_EQ(planOf({point(1, RegHolding, 100), point(1, RegHolding, 105, TypeFloatLow)}, 31).size(), 1);
}

TEST(PollPlan, BitsShareARequestWithinSixteenTimesTheRegisterWindow)
{
    for (RegCode bits : {RegCoils, RegDiscreteInputs}) {
        // At frameLen 29 registers are refused from offset 10 on, bits from 16 * 10 = 160 on. Bit
        // 79 at offset 158 therefore joins with quantity 159, and bit 80 starts the next request
        // at 160.
        const Plan plan = planOf({point(1, bits, 0), point(1, bits, 79), point(1, bits, 80)}, 29);
        ASSERT_EQ(plan.size(), 2) << bits;
        EXPECT_EQ(plan[0].quantity, 159);
        EXPECT_EQ(offsets(plan[0]), (QList<qint32>{0, 158}));
        EXPECT_EQ(plan[1].doubledStart, 160);
    }
}

TEST(PollPlan, QuantityCoversBothRegistersOfEveryWideValue)
{
    // The early build steps wide values by two; regbridge by one, but its request still asks
    // for both registers of a wide value, also in the last slot.
    const struct {
        Build build;
        DataTypeCode type;
        // The type's own step, as the only point has offset 0: 2 for a wide value, otherwise 1.
        qint32 single;    // quantity of a request holding one such point
        // The second point has offset 2, which gives 2 + 2 = 4 for a wide value and 2 + 1 = 3 for
        // the others. TypeFloatLow counts as one register here.
        qint32 extended;  // ... after a second one at the next address
    } cases[] = {{Build::Regbridge, TypeFloat, 2, 4}, {Build::Regbridge, TypeDword, 2, 4},
                 {Build::Regbridge, TypeWord, 1, 3},  {Build::Early, TypeFloat, 2, 4},
                 {Build::Early, TypeLong, 2, 4},      {Build::Early, TypeDword, 2, 4},
                 {Build::Early, TypeWord, 1, 3},      {Build::Early, TypeFloatLow, 1, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(planOf({point(1, RegInput, 10, c.type)}, 255, c.build)[0].quantity, c.single) << c.type;
        const Plan two = planOf({point(1, RegInput, 10, c.type), point(1, RegInput, 11, c.type)}, 255, c.build);
        ASSERT_EQ(two.size(), 1);
        EXPECT_EQ(two[0].quantity, c.extended) << c.type;
    }
}

TEST(PollPlan, QuantityNeverShrinksBelowAnEarlierPointsReach)
{
    for (Build build : {Build::Regbridge, Build::Early}) {
        SCOPED_TRACE(int(build));
        // A Word at the Float's own address leaves the Float's two registers asked for.
        const Plan same = planOf({point(1, RegHolding, 100, TypeFloat), point(1, RegHolding, 100, TypeWord)}, 255, build);
        ASSERT_EQ(same.size(), 1);
        EXPECT_EQ(same[0].quantity, 2);
        // A Float in the last slot: its second register (offset 3) is asked for.
        const Plan last = planOf({point(1, RegHolding, 100, TypeWord), point(1, RegHolding, 101, TypeFloat)}, 255, build);
        ASSERT_EQ(last.size(), 1);
        EXPECT_EQ(offsets(last[0]), (QList<qint32>{0, 2}));
        // The Float's offset 2 plus its step of 2.
        EXPECT_EQ(last[0].quantity, 4);
    }
}

TEST(PollPlan, ShortFramesGiveEveryPointItsOwnRequest)
{
    // Up to length 10 not even two points at the same address share a request, for registers and
    // bits alike. Hence four points give four requests.
    for (qint32 frameLen : {10, 9, 8, 0, -100}) {
        const Plan plan = planOf({point(1, RegHolding, 5), point(1, RegHolding, 5), point(1, RegCoils, 5),
                                  point(1, RegCoils, 5)},
                                 frameLen);
        EXPECT_EQ(plan.size(), 4) << frameLen;
    }
    // Length 13 is enough for two words at one address, and both slots then have offset 0.
    const Plan shared = planOf({point(1, RegHolding, 5, TypeWord, 1), point(1, RegHolding, 5, TypeWord, 2)}, 13);
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(offsets(shared[0]), (QList<qint32>{0, 0}));
}

TEST(PollPlan, SortSelectsTheLargestRemainingPoint)
{
    // Equal addresses end in the order the selection produces, not in file order.
    PointList points{point(1, RegHolding, 5, TypeWord, 1), point(1, RegHolding, 5, TypeWord, 2),
                     point(1, RegHolding, 3, TypeWord, 3)};
    // The first pass picks variable 1, the first of the two at address 5, and swaps it with
    // variable 3 at the end. That leaves 3, 2, 1, and the second pass finds variable 2 already in
    // place.
    sortReadPoints(points);
    EXPECT_EQ(points[0].index, 3);
    EXPECT_EQ(points[1].index, 2);
    EXPECT_EQ(points[2].index, 1);

    // The same effect reaches the plan: the two points at address 10 change places, so unit 2
    // opens the first request although unit 1 comes first in the list.
    const Plan plan = planOf({point(1, RegHolding, 10, TypeWord, 1), point(2, RegHolding, 10, TypeWord, 2),
                              point(1, RegHolding, 11, TypeWord, 3)},
                             255);
    ASSERT_EQ(plan.size(), 2);
    EXPECT_EQ(plan[0].id, 2);
    EXPECT_EQ(plan[1].id, 1);
    EXPECT_EQ(offsets(plan[1]), (QList<qint32>{0, 2}));
}

TEST(PollPlan, DescendingPointsArePlannedAscending)
{
    const Plan plan = planOf({point(1, RegHolding, 5), point(1, RegHolding, 4), point(1, RegHolding, 3)}, 255);
    ASSERT_EQ(plan.size(), 1);
    // The start is the smallest address, 3, doubled.
    EXPECT_EQ(plan[0].doubledStart, 6);
    EXPECT_EQ(offsets(plan[0]), (QList<qint32>{0, 2, 4}));
    EXPECT_EQ(plan[0].quantity, 5);
}

TEST(PollPlan, UnknownRegisterTypeGetsARequestOfItsOwn)
{
    RegisterPoint odd = point(1, RegUnknown, 10);
    odd.reg = "AO";
    // The two odd points are identical in unit, type and address and still must not share a
    // request, while the two holding registers do.
    const Plan plan = planOf({odd, odd, point(1, RegHolding, 10), point(1, RegHolding, 11)}, 255);
    ASSERT_EQ(plan.size(), 3);
    int unknown = 0;
    // Looks at the type and not at the position, because sorting the three points at address 10
    // puts the holding request between the two unknown ones.
    for (const PollRequest& request : plan) {
        if (request.reg == RegUnknown) {
            ++unknown;
            EXPECT_EQ(request.count(), 1);
        } else {
            EXPECT_EQ(request.count(), 2);
        }
    }
    EXPECT_EQ(unknown, 2);
}

TEST(PollPlan, RequestsHoldAtMost1024Slots)
{
    PointList points;
    for (int i = 0; i < kMaxSlots + 1; ++i)
        points << point(1, RegCoils, 0, TypeBit, i);
    // Both points lie at the next address and are there to show where they go once the first
    // request is full: unit 1 joins the second request, unit 2 needs one of its own.
    points << point(2, RegCoils, 1) << point(1, RegCoils, 1);
    const Plan plan = planOf(points, 255);
    ASSERT_EQ(plan.size(), 3);
    EXPECT_EQ(plan[0].count(), kMaxSlots);
    EXPECT_EQ(plan[1].id, 1);  // the 1025th point at add 0 and the unit-1 point after it
    EXPECT_EQ(plan[1].count(), 2);
    // The unit 1 point at add 1 has offset 2, and its step of one makes 3.
    EXPECT_EQ(plan[1].quantity, 3);
    EXPECT_EQ(plan[2].id, 2);
}

TEST(PollPlan, SlotsCarryConversionLimitsAndVariable)
{
    RegisterPoint p = point(1, RegInput, 20, TypeShort, 17);
    p.zero = -40;
    p.k = 0.5;
    p.max = "120";
    p.min = "abc";
    // The plain point at 19 opens the request, so p lands in slot 1 with offset 2. It also
    // provides a slot without limits for the last check.
    const Plan plan = planOf({point(1, RegInput, 19), p}, 255);
    ASSERT_EQ(plan.size(), 1);
    const PollSlot& slot = plan[0].slotList[1];
    EXPECT_EQ(slot.dtypeCode, TypeShort);
    EXPECT_EQ(slot.offset, 2);
    EXPECT_DOUBLE_EQ(slot.zero, -40);
    EXPECT_DOUBLE_EQ(slot.k, 0.5);
    EXPECT_TRUE(slot.max.set);
    EXPECT_DOUBLE_EQ(slot.max.value, 120);
    EXPECT_TRUE(slot.min.set);
    // A text that is no number still counts as a limit, with the value 0.
    EXPECT_DOUBLE_EQ(slot.min.value, 0);
    EXPECT_EQ(slot.index, 17);
    EXPECT_FALSE(plan[0].slotList[0].max.set);
}

// A limit text is read as a decimal number, fractions and exponents included; an empty text is
// no limit, and a text that is not a number is the limit 0.
TEST(PollPlan, LimitTextsAreDecimalNumbers)
{
    struct Case {
        const char* text;
        bool set;
        double value;
    };
    // Blanks around a number are ignored. A decimal comma makes the whole text invalid, so "1,5"
    // gives 0 and not 1 or 1.5.
    const Case cases[] = {{"12.5", true, 12.5}, {"-0.25", true, -0.25}, {"1e-3", true, 0.001}, {" 7.75 ", true, 7.75},
                          {"100", true, 100},   {"abc", true, 0},       {"1,5", true, 0},      {"", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RegisterPoint p = point(1, RegHolding, 0);
        // The same text goes into both limits, so max and min are held to the same reading.
        p.max = QString::fromLatin1(c.text);
        p.min = QString::fromLatin1(c.text);
        const Plan plan = planOf({p}, 255);
        ASSERT_EQ(plan.size(), 1);
        const PollSlot& slot = plan[0].slotList[0];
        EXPECT_EQ(slot.max.set, c.set);
        EXPECT_DOUBLE_EQ(slot.max.value, c.value);
        EXPECT_EQ(slot.min.set, c.set);
        EXPECT_DOUBLE_EQ(slot.min.value, c.value);
    }
}

}  // namespace
