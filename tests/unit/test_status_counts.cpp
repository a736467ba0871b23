// The counts behind the log's status line, after a known exchange with each engine: requests
// sent, answers accepted, answers waited out, short blocks, control writes; taken, they start anew.
#include <gtest/gtest.h>

#include "driver/log_text.h"
#include "support/engine_harness.h"
#include "support/event_loop.h"
#include "support/lw_harness.h"
#include "support/scripted_device.h"

namespace {

void expectCounts(const DriverCounters& c, qint64 sent, qint64 accepted, qint64 abandoned, qint64 shortBlocks,
                  qint64 writes)
{
    EXPECT_EQ(c.requestsSent, sent);
    EXPECT_EQ(c.answersAccepted, accepted);
    EXPECT_EQ(c.answersAbandoned, abandoned);
    EXPECT_EQ(c.shortBlocks, shortBlocks);
    EXPECT_EQ(c.controlWrites, writes);
}

TEST(StatusCounts, RegbridgeExchange)
{
    EngineHarness engine;
    engine.setPlan(wordPlan(2));
    engine.driver.points.writePoints << writePointOf(RegHolding, 200, 7);
    const int device = engine.connectDevice();

    engine.driver.runCycle();  // entry 0, answered
    const QByteArray first = engine.take(device, 12);
    engine.deliver(device, answerTo(first, QByteArray::fromHex("0001")));
    engine.driver.runCycle();  // entry 1, never answered
    engine.take(device, 12);
    for (int tick = 0; tick < 3; ++tick)
        engine.driver.runCycle();  // waiting
    engine.driver.runCycle();      // entry 1 waited out; entry 0 again
    engine.take(device, 12);
    engine.deliver(device, "abc");  // a short block
    engine.store().setControlRequest(0, 7, "5");
    engine.store().setControlFlag(0, 1);
    engine.driver.runCycle();  // the write goes out while entry 0 is awaited

    const DriverCounters counts = engine.driver.takeCounters();
    expectCounts(counts, 3, 1, 1, 1, 1);
    EXPECT_EQ(statusLine(300, counts, engine.driver.connectionStatus()),
              "status, last 300 s: requests sent 3, answers accepted 1, answers abandoned 1, short blocks 1, "
              "control writes sent 1, connections 1");
    expectCounts(engine.driver.takeCounters(), 0, 0, 0, 0, 0);
}

TEST(StatusCounts, LwExchange)
{
    ScriptedDevice device;
    // Holding registers are answered, input registers never.
    device.responder = [](const QByteArray& frame) {
        return quint8(frame[7]) == 3 ? readAnswer(frame, QByteArray::fromHex("0007")) : QByteArray();
    };
    LwHarness lw;
    LwDeviceFile file;
    file.port = device.port();
    lw.load(file, {{RegHolding, TypeWord, 0, 10}, {RegInput, TypeWord, 0, 11},
                   {RegHolding, TypeWord, 5, 12, 0, Access::WriteOnly}});
    ASSERT_TRUE(lw.waitConnected());
    ASSERT_EQ(lw.driver().requestCount, 2);
    lw.setValue(10, 0);

    lw.tick();  // entry 0, answered
    ASSERT_TRUE(waitUntil([&] { return lw.value(10) == 7; }));
    lw.tick();  // entry 1, never answered
    for (int tick = 0; tick < 3; ++tick)
        lw.tick();  // waited out at the third
    const int blocks = lw.records.size();
    device.send("abc");  // a short block
    ASSERT_TRUE(waitUntil([&] { return lw.records.size() > blocks; }));
    lw.postControl(12, "5");
    lw.tick();  // the write, then nothing while its answer is awaited

    const DriverCounters counts = lw.driver().takeCounters();
    expectCounts(counts, 2, 1, 1, 1, 1);
    EXPECT_EQ(statusLine(60, counts, lw.driver().connectionStatus()),
              "status, last 60 s: requests sent 2, answers accepted 1, answers abandoned 1, short blocks 1, "
              "control writes sent 1, connection connected");
    expectCounts(lw.driver().takeCounters(), 0, 0, 0, 0, 0);
}

}  // namespace
