// Both builds polling a libmodbus slave, which answers with standard Modbus TCP replies: the
// early build stores what the slave's mapping holds for every data type; regbridge exchanges the
// same frames but decodes only the replies whose length byte 5 is 6.
#include <gtest/gtest.h>

#include "support/engine_harness.h"
#include "support/event_loop.h"
#include "support/modbus_slave.h"

void PrintTo(Build build, std::ostream* out) { *out << (build == Build::Early ? "regbridge-early" : "regbridge"); }

namespace {

RegisterPoint readPoint(RegCode reg, DataTypeCode type, int add, int index, double k = 1, double zero = 0,
                        const char* max = "")
{
    RegisterPoint point = writePointOf(reg, add, index);
    point.dtype = dataTypeText(type);
    point.dtypeCode = type;
    point.k = k;
    point.zero = zero;
    point.max = QString::fromLatin1(max);
    return point;
}

// A point at add a in a request that starts at add a0 is decoded from item a0 + 2 (a - a0) of
// the reply: plan offsets are differences of doubled addresses. The mapping holds the expected
// values there, and other values at the items as written.
struct Expectation {
    RegisterPoint point;
    double value;
};

const Expectation kPoints[] = {
    // Coils from 0, quantity 21: three data bytes, so the standard length field is 6.
    {readPoint(RegCoils, TypeBit, 0, 100), 1},
    {readPoint(RegCoils, TypeBit, 10, 101), 1},           // bit 20
    // Discrete inputs from 5, quantity 5: one data byte, length field 4.
    {readPoint(RegDiscreteInputs, TypeBit, 5, 102), 1},
    {readPoint(RegDiscreteInputs, TypeBit, 7, 103), 1},   // bit 9
    // Holding registers from 10: every data type.
    {readPoint(RegHolding, TypeWord, 10, 110), 1000},     // register 10
    {readPoint(RegHolding, TypeShort, 11, 111), -2},      // 12
    {readPoint(RegHolding, TypeFloat, 12, 112), 10.0},    // 14, 15
    {readPoint(RegHolding, TypeDword, 14, 113), 65538},   // 18, 19
    {readPoint(RegHolding, TypeLong, 16, 114), -2},       // 22, 23
    {readPoint(RegHolding, TypeByte, 18, 115), 0x34},     // 26
    {readPoint(RegHolding, TypeBit, 19, 116), 1},         // 28
    // Input registers from 50, scaled and limited; a float last.
    {readPoint(RegInput, TypeWord, 50, 120, 0.1, -5), 95},       // 50
    {readPoint(RegInput, TypeShort, 51, 121, 1, 0, "0"), 0},     // 52: 5, cut to 0
    {readPoint(RegInput, TypeFloat, 52, 122), -1.5},             // 54, 55
};

void fillMapping(modbus_mapping_t* m)
{
    for (int i = 0; i < m->nb_registers; ++i)
        m->tab_registers[i] = m->tab_input_registers[i] = quint16(0x5A00 + i);
    for (int i = 0; i < m->nb_bits; ++i)
        m->tab_bits[i] = m->tab_input_bits[i] = i % 2;
    m->tab_bits[0] = 1;
    m->tab_bits[10] = 0;
    m->tab_bits[20] = 1;
    m->tab_input_bits[5] = 1;
    m->tab_input_bits[7] = 0;
    m->tab_input_bits[9] = 1;
    const std::pair<int, quint16> holding[] = {{10, 1000}, {12, 0xFFFE}, {14, 0x4120}, {15, 0}, {18, 1}, {19, 2},
                                               {22, 0xFFFF}, {23, 0xFFFE}, {26, 0x1234}, {28, 3}};
    for (const auto& [at, value] : holding)
        m->tab_registers[at] = value;
    const std::pair<int, quint16> input[] = {{50, 1000}, {52, 5}, {54, 0xBFC0}, {55, 0}};
    for (const auto& [at, value] : input)
        m->tab_input_registers[at] = value;
}

class AgainstLibmodbus : public ::testing::TestWithParam<Build> {
protected:
    void SetUp() override
    {
        PointList points;
        for (const Expectation& e : kPoints)
            points << e.point;
        Plan plan;
        buildPlan(points, 255, BuildOptions::forBuild(GetParam()), plan);
        ASSERT_EQ(plan.size(), 4);
        engine.setPlan(plan);
        for (const Expectation& e : kPoints)
            engine.store().setValue(0, e.point.index, -999);
        fillMapping(slave.mapping);
        ASSERT_TRUE(slave.connectTo(engine.devicePort()));
        device = engine.adoptDevice();
        ASSERT_NE(engine.socket(device), nullptr);
        slave.start();
    }

    // One tick sends the next request; the driver takes the slave's reply.
    void pollOnce()
    {
        engine.driver.runCycle();
        ASSERT_TRUE(engine.receiveAnswer(device));
    }

    EngineHarness engine{GetParam()};
    ModbusSlave slave;
    int device = -1;
};

TEST_P(AgainstLibmodbus, RepliesAreStandardAndDecodedWhereTheBuildDecodesThem)
{
    const bool early = GetParam() == Build::Early;
    for (int i = 0; i < engine.driver.requestCount; ++i) {
        SCOPED_TRACE(i);
        pollOnce();
        const PollRequest& request = engine.driver.plan[i];
        const QByteArray sent = engine.lastCopy(MonitorRecord::Sent);
        const QByteArray reply = engine.lastCopy(MonitorRecord::Received);
        ASSERT_EQ(sent.toHex(), readRequestFrame(i, request).toHex());
        // The slave echoes the transaction and answers the function asked for.
        ASSERT_GE(reply.size(), 9);
        EXPECT_EQ(reply.left(2).toHex(), sent.left(2).toHex());
        EXPECT_EQ(reply.mid(6, 2).toHex(), sent.mid(6, 2).toHex());
        const int byteCount = isBitType(request.reg) ? (request.quantity + 7) / 8 : 2 * request.quantity;
        EXPECT_EQ(quint8(reply[8]), byteCount);
        EXPECT_EQ(reply.size(), 9 + byteCount);
        EXPECT_EQ(quint8(reply[5]), 3 + byteCount);
        EXPECT_EQ(engine.driver.cursor, i + 1);
    }
    EXPECT_EQ(engine.driver.shortReads, 0);
    // The slave counts a reply once it is sent, so the driver may have it a moment before.
    EXPECT_TRUE(waitUntil([&] { return slave.answered == engine.driver.requestCount; }, 2000));
    EXPECT_EQ(slave.answered, engine.driver.requestCount);

    // Both builds' plans ask for both registers of the float at the end of the input request.
    EXPECT_EQ(engine.driver.plan[3].quantity, 6);

    for (const Expectation& e : kPoints) {
        SCOPED_TRACE(e.point.index);
        // Only the coil reply (three data bytes) carries a length byte of 6.
        const bool decoded = early || e.point.regCode == RegCoils;
        EXPECT_DOUBLE_EQ(engine.store().value(0, e.point.index), decoded ? e.value : -999);
    }
}

TEST_P(AgainstLibmodbus, ControlWritesReachTheSlave)
{
    for (int i = 0; i < engine.driver.requestCount; ++i)
        pollOnce();
    ASSERT_EQ(engine.store().value(0, 100), 1);

    // A coil point is written with function 6, which the slave applies to its holding register
    // and echoes; the echo carries tag 0 and length 6, but it is no answer to entry 0's read:
    // it is shown on the monitor, and stores nothing and leaves the cursor.
    slave.mapping->tab_registers[4] = 0x7777;
    engine.driver.points.writePoints << writePointOf(RegCoils, 4, 7) << writePointOf(RegHolding, 30, 8);
    engine.store().setControlRequest(0, 7, "0");
    engine.store().setControlFlag(0, 1);
    engine.driver.serviceControl();  // as at the start of a tick, on the connection in service
    ASSERT_TRUE(engine.receiveAnswer(device));
    EXPECT_EQ(engine.store().controlFlag(0), 0);
    EXPECT_EQ(engine.lastCopy(MonitorRecord::Received).toHex(), QByteArray("000000000006010600040000"));
    EXPECT_EQ(engine.store().value(0, 100), 1);
    EXPECT_EQ(engine.driver.cursor, engine.driver.requestCount);

    // Function 0x26 is not a standard function: the slave's exception reply is 9 bytes, a short
    // block to the driver.
    engine.store().setControlRequest(0, 8, "5 6");
    engine.store().setControlFlag(0, 1);
    engine.driver.serviceControl();
    ASSERT_TRUE(engine.receiveAnswer(device));
    EXPECT_EQ(engine.driver.recvLength, 9);
    EXPECT_EQ(engine.driver.shortReads, 1);
    EXPECT_EQ(engine.store().controlFlag(0), 0);

    slave.stop();
    EXPECT_EQ(slave.mapping->tab_registers[4], 0);
    EXPECT_EQ(slave.mapping->tab_registers[30], 0x5A00 + 30);
}

// Texts with a piece that is not an integer from -32768 to 65535 reach the slave not at all: the
// first reply it gives is the echo of the good write that follows them.
TEST_P(AgainstLibmodbus, RefusedControlTextsNeverReachTheSlave)
{
    pollOnce();
    engine.driver.points.writePoints << writePointOf(RegCoils, 4, 7);
    for (const char* text : {"abc", "12.5", "70000", "1e308", "on", "4660 x"}) {
        SCOPED_TRACE(text);
        engine.store().setControlRequest(0, 7, text);
        engine.store().setControlFlag(0, 1);
        engine.driver.serviceControl();
        EXPECT_EQ(engine.store().controlFlag(0), 0);
    }
    engine.store().setControlRequest(0, 7, "4660");
    engine.store().setControlFlag(0, 1);
    engine.driver.serviceControl();
    ASSERT_TRUE(engine.receiveAnswer(device));
    EXPECT_EQ(engine.lastCopy(MonitorRecord::Received).toHex(), QByteArray("000000000006010600041234"));
    slave.stop();
    EXPECT_EQ(slave.mapping->tab_registers[4], 0x1234);
}

INSTANTIATE_TEST_SUITE_P(Builds, AgainstLibmodbus, ::testing::Values(Build::Regbridge, Build::Early),
                         [](const ::testing::TestParamInfo<Build>& info) {
                             return info.param == Build::Early ? "Early" : "Regbridge";
                         });

}  // namespace
