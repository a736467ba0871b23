// regbridge-lw's poll plan: addresses as written, register widths by data type code, the stable
// sort, the slot bound and the request frames.
#include <gtest/gtest.h>

#include "config/lw_plan.h"

namespace {

using Frame = std::array<quint8, 12>;

RegisterPoint point(qint32 id, RegCode reg, qint32 add, DataTypeCode type = TypeWord, qint32 index = 0)
{
    RegisterPoint p;
    p.id = id;
    p.regCode = reg;
    p.add = add;
    p.dtypeCode = type;
    p.index = index;
    return p;
}

// Takes the points by value because sortReadPoints() orders them in place. They are sorted before
// the builder sees them, as it takes one point at a time and fills the plan it was given.
lw::Plan planOf(PointList points, qint32 frameLen)
{
    lw::Plan plan;
    lw::sortReadPoints(points);
    lw::PlanBuilder builder(plan, frameLen);
    for (const RegisterPoint& p : points)
        builder.planPoint(p);
    return plan;
}

// The parts of a request that the window cases compare. Frames and slots are left out; count is
// the number of slots.
struct Shape {
    qint32 start;
    qint32 quantity;
    int count;
    bool operator==(const Shape& o) const { return start == o.start && quantity == o.quantity && count == o.count; }
};

// Lets GoogleTest print a differing plan in readable form.
std::ostream& operator<<(std::ostream& out, const Shape& s)
{
    return out << "{start " << s.start << ", quantity " << s.quantity << ", count " << s.count << "}";
}

std::vector<Shape> shapes(const lw::Plan& plan)
{
    std::vector<Shape> result;
    for (const lw::PollRequest& e : plan)
        result.push_back({e.start, e.quantity, e.count()});
    return result;
}

TEST(LwPlan, RegistersByDataType)
{
    EXPECT_EQ(lw::effectiveType(TypeUnknown), TypeFloat);
    for (int code = TypeBit; code <= TypeDouble; ++code)
        EXPECT_EQ(lw::effectiveType(DataTypeCode(code)), code);
    // Indexed by the type code itself, so the order of the entries is that of the codes.
    const int registers[] = {2, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 4};  // TypeUnknown to TypeDouble
    for (int code = TypeUnknown; code <= TypeDouble; ++code)
        EXPECT_EQ(lw::registersOf(DataTypeCode(code)), registers[code]) << code;
}

// Frame length 29 leaves 20 data bytes after the nine bytes of header, function and byte count:
// ten registers or 160 coils. Whether a point still fits is judged with a width of one or two
// registers, even for a double, while the quantity grows by the full width.
TEST(LwPlan, WindowFollowsTheLastPointAndQuantityCoversEveryPoint)
{
    // A double at 108 after a word at 100 is checked as 108 + 2 - 100 = 10 and joins, and the
    // quantity becomes 108 + 4 - 100 = 12. A float-sized point at 109 would need 11 and starts a
    // new request. Coil 159 is the 160th and joins even as TypeFloat, though its two units make
    // the quantity 161; coil 160 starts the next request.
    const struct {
        const char* name;
        PointList points;
        std::vector<Shape> plan;
    } cases[] = {
        {"double then words",
         {point(1, RegHolding, 100, TypeDouble), point(1, RegHolding, 108), point(1, RegHolding, 110)},
         {{100, 9, 2}, {110, 1, 1}}},
        {"double checked by its second register",
         {point(1, RegHolding, 100), point(1, RegHolding, 108, TypeDouble)},
         {{100, 12, 2}}},
        {"a later narrower point leaves the quantity",
         {point(1, RegHolding, 100, TypeDouble), point(1, RegHolding, 101)},
         {{100, 4, 2}}},
        {"a word at a float's address leaves the float's registers",
         {point(1, RegHolding, 100, TypeFloat), point(1, RegHolding, 100, TypeWord)},
         {{100, 2, 2}}},
        {"unknown data type is two registers wide",
         {point(1, RegInput, 100), point(1, RegInput, 108, TypeUnknown), point(1, RegInput, 109, TypeUnknown)},
         {{100, 10, 2}, {109, 2, 1}}},
        {"low-word-first types are wide",
         {point(1, RegInput, 100), point(1, RegInput, 109, TypeFloatLow)},
         {{100, 1, 1}, {109, 2, 1}}},
        {"a one-register point at the same place joins",
         {point(1, RegInput, 100), point(1, RegInput, 109, TypeByte)},
         {{100, 10, 2}}},
        {"bits are not doubled",
         {point(1, RegCoils, 0), point(1, RegCoils, 159, TypeFloat), point(1, RegCoils, 160)},
         {{0, 161, 2}, {160, 1, 1}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shapes(planOf(c.points, 29)), c.plan) << c.name;
}

TEST(LwPlan, SortKeepsTheFileOrderOfEqualAddresses)
{
    PointList points{point(1, RegHolding, 5, TypeWord, 1), point(1, RegHolding, 3, TypeWord, 2),
                     point(1, RegHolding, 5, TypeWord, 3), point(1, RegHolding, 0, TypeWord, 4)};
    lw::sortReadPoints(points);
    QList<qint32> order;
    for (const RegisterPoint& p : points)
        order << p.index;
    // Addresses 0, 3, 5, 5: of the two points at 5, index 1 stays ahead of index 3 as in the list.
    EXPECT_EQ(order, (QList<qint32>{4, 2, 1, 3}));

    // Same unit and address but different tables, which one request cannot read together.
    const lw::Plan plan = planOf({point(1, RegCoils, 0, TypeBit, 1), point(1, RegHolding, 0, TypeWord, 2)}, 255);
    ASSERT_EQ(plan.size(), 2);
    EXPECT_EQ(plan[0].regCode, RegCoils);
    EXPECT_EQ(plan[1].regCode, RegHolding);
}

TEST(LwPlan, SlotsCarryTheBitSelector)
{
    RegisterPoint p = point(1, RegHolding, 12, TypeWord, 9);
    p.offsetadd = 23;
    const lw::Plan plan = planOf({point(1, RegHolding, 10), p}, 255);
    ASSERT_EQ(plan.size(), 1);
    // The slot's offset counts registers from the start of the request, 12 - 10 = 2; offsetadd is
    // carried over unchanged.
    EXPECT_EQ(plan[0].slotList[1].offset, 2);
    EXPECT_EQ(plan[0].slotList[1].offsetadd, 23);
    EXPECT_EQ(plan[0].slotList[1].index, 9);
}

TEST(LwPlan, RequestsHoldAtMost1024Slots)
{
    PointList points;
    // All points share one address, so the frame length never forces a split and only the slot
    // bound can. The index numbers them, which shows that the second request begins with the very
    // next point.
    for (int i = 0; i < kMaxSlots + 1; ++i)
        points << point(1, RegHolding, 7, TypeWord, i);
    const lw::Plan plan = planOf(points, 255);
    ASSERT_EQ(plan.size(), 2);
    EXPECT_EQ(plan[0].count(), kMaxSlots);
    EXPECT_EQ(plan[1].slotList[0].index, kMaxSlots);
}

TEST(LwPlan, RequestFramesCarryPositionUnitFunctionStartAndQuantity)
{
    lw::Plan plan = planOf({point(3, RegCoils, 0), point(2, RegInput, 0), point(1, RegHolding, 100),
                            point(1, RegHolding, 104)},
                           255);
    ASSERT_EQ(plan.size(), 3);
    lw::buildRequestFrames(plan);
    // Position in byte 0, the length 6 in byte 5, then unit, function, start and quantity, the
    // last two high byte first. In the third frame 0x64 is address 100, and quantity 5 covers 100
    // to 104.
    EXPECT_EQ(plan[0].requestFrame, (Frame{0, 0, 0, 0, 0, 6, 3, 1, 0, 0, 0, 1}));
    EXPECT_EQ(plan[1].requestFrame, (Frame{1, 0, 0, 0, 0, 6, 2, 4, 0, 0, 0, 1}));
    EXPECT_EQ(plan[2].requestFrame, (Frame{0x02, 0x00, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x64, 0x00, 0x05}));

    // Only the low bits of position, unit, start and quantity are sent.
    lw::Plan wide(258);
    // Filled by hand, as the frames are built from these fields alone. Position 257 is sent as 1
    // with the second byte left 0, unit 0x1FF as 0xFF, and start 70000, which is 0x11170, as
    // 0x1170.
    wide[257].id = 0x1FF;
    wide[257].regCode = RegInput;
    wide[257].start = 70000;
    wide[257].quantity = 0x1234;
    lw::buildRequestFrames(wide);
    EXPECT_EQ(wide[256].requestFrame[0], 0);
    EXPECT_EQ(wide[257].requestFrame, (Frame{1, 0, 0, 0, 0, 6, 0xFF, 4, 0x11, 0x70, 0x12, 0x34}));
}

}  // namespace
