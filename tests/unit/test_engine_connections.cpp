// Device connections coming and going under the poll cycle.
#include <gtest/gtest.h>

#include "support/engine_harness.h"
#include "support/event_loop.h"

namespace {

TEST(EngineConnections, ClosingConnectionLeavesTheOthersPolled)
{
    EngineHarness engine;
    engine.setPlan(wordPlan(3));
    const int first = engine.connectDevice();
    const int second = engine.connectDevice();
    const int third = engine.connectDevice();
    engine.driver.currentSocket = engine.socket(first);

    engine.peer(first).disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return engine.driver.connections.size() == 2; }));
    EXPECT_EQ(engine.driver.connections.at(0).data(), engine.socket(second));
    EXPECT_EQ(engine.driver.connections.at(1).data(), engine.socket(third));
    // The closed connection goes once nothing uses it; nothing keeps pointing at it.
    EXPECT_TRUE(waitUntil([&] { return engine.socket(first) == nullptr; }));
    EXPECT_TRUE(engine.driver.currentSocket.isNull());

    engine.driver.runCycle();
    EXPECT_EQ(engine.take(second, 12), readRequestFrame(0, engine.driver.plan[0]));
    EXPECT_TRUE(engine.arrived(third).isEmpty());

    // The one that stays in service answers as usual.
    engine.deliver(second, answerTo(readRequestFrame(0, engine.driver.plan[0]), QByteArray::fromHex("0102")));
    EXPECT_EQ(engine.store().value(0, 0), 0x0102);

    // A closing reported twice, or of a connection no longer listed, changes nothing more.
    engine.peer(third).disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return engine.driver.connections.size() == 1; }));
    engine.driver.runCycle();
    engine.driver.runCycle();
    engine.driver.runCycle();
    engine.driver.runCycle();
    EXPECT_EQ(engine.take(second, 12), readRequestFrame(1, engine.driver.plan[1]));
}

TEST(EngineConnections, CurrentConnectionClosingDuringTheWaitIsNotPolledAgain)
{
    EngineHarness engine;
    engine.setPlan(wordPlan(2));
    const int only = engine.connectDevice();
    engine.driver.runCycle();
    ASSERT_EQ(engine.take(only, 12), readRequestFrame(0, engine.driver.plan[0]));
    engine.peer(only).disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return engine.driver.connections.isEmpty() && engine.socket(only) == nullptr; }));
    EXPECT_TRUE(engine.driver.currentSocket.isNull());
    // Neither the tick nor a read from the connection in service touches the gone object.
    engine.driver.runCycle();
    engine.driver.receiveFrame();
    EXPECT_EQ(engine.driver.shortReads, 0);
}

TEST(EngineConnections, ConnectionClosedBeforeItsClosingIsReportedTakesNothing)
{
    EngineHarness engine;
    engine.setPlan(wordPlan(2));
    const int gone = engine.connectDevice();
    const int live = engine.connectDevice();
    // Closed on this side, still listed and in service: its closing has not been handled yet.
    ClientSocket* closed = engine.socket(gone);
    closed->disconnect();
    closed->abort();
    engine.driver.currentSocket = closed;
    engine.driver.points.writePoints << writePointOf(RegCoils, 5, 4);
    engine.store().setControlRequest(0, 4, "1");
    engine.store().setControlFlag(0, 1);

    engine.driver.serviceControl();
    EXPECT_EQ(engine.store().controlFlag(0), 1);

    // The read request fails on the closed connection: no copy, but it counts as sent, and the
    // control write waits for the live connection's turn.
    engine.driver.runCycle();
    EXPECT_EQ(engine.driver.lastSent, 0);
    EXPECT_EQ(engine.store().controlFlag(0), 0);
    EXPECT_EQ(engine.take(live, 12).toHex(), QByteArray("000000000006010600050001"));
    ASSERT_EQ(engine.monitor.size(), 1u);
    EXPECT_EQ(engine.driver.waitTicks, 1);
    for (int tick = 0; tick < 3; ++tick)
        engine.driver.runCycle();
    EXPECT_EQ(engine.driver.lastSent, 1);
    EXPECT_EQ(engine.monitor.size(), 1u);
    EXPECT_TRUE(engine.arrived(live).isEmpty());
}

}  // namespace
