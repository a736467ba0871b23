// The poll cycle tick by tick on real loopback connections: which entry goes out on which
// connection, the three-tick wait, the shared cursor and its wrap.
#include <gtest/gtest.h>

#include "support/engine_harness.h"
#include "support/event_loop.h"

namespace {

class PollCycle : public ::testing::Test {
protected:
    QByteArray frame(int index) const { return readRequestFrame(index, engine.driver.plan.at(index)); }
    // The answer to entry index carrying one register.
    QByteArray answer(int index, quint16 value) const
    {
        return answerTo(frame(index), QByteArray::fromHex(QByteArray::number(value, 16).rightJustified(4, '0')));
    }

    EngineHarness engine;
};

TEST_F(PollCycle, AnswersWalkThePlanAndWrapToTheFirstEntry)
{
    engine.setPlan(wordPlan(3));
    const int device = engine.connectDevice();
    for (int step = 0; step < 5; ++step) {
        const int index = step % 3;
        SCOPED_TRACE(step);
        engine.driver.runCycle();
        ASSERT_EQ(engine.take(device, 12).toHex(), frame(index).toHex());
        engine.deliver(device, answer(index, quint16(100 + step)));
        EXPECT_EQ(engine.store().value(0, index), 100 + step);
        EXPECT_EQ(engine.driver.cursor, index + 1);
        EXPECT_EQ(engine.driver.waitTicks, 0);
    }
}

TEST_F(PollCycle, UnansweredRequestsAreAbandonedAfterThreeIdleTicks)
{
    struct Case {
        int connections;
        std::vector<int> sendTicks;  // the ticks that send entries 0, 1, 2, 0, ...
        int currentAfterSend;        // the connection in service after a tick that sent
    };
    const Case cases[] = {
        {1, {0, 4, 8, 12}, 0},
        // The second connection's visit counts the tick of the send itself; the third and later
        // connections are never visited.
        {2, {0, 3, 6, 9, 12}, 1},
        {3, {0, 3, 6, 9, 12}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connections);
        EngineHarness h;
        h.setPlan(wordPlan(3));
        for (int i = 0; i < c.connections; ++i)
            h.connectDevice();
        std::size_t sent = 0;
        for (int tick = 0; tick <= 12; ++tick) {
            SCOPED_TRACE(tick);
            const int copiesBefore = h.copies(MonitorRecord::Sent);
            h.driver.runCycle();
            const bool sends = sent < c.sendTicks.size() && c.sendTicks[sent] == tick;
            if (sends) {
                const int entry = int(sent % 3);
                const QByteArray expected = readRequestFrame(entry, h.driver.plan.at(entry));
                EXPECT_EQ(h.take(0, 12).toHex(), expected.toHex());
                EXPECT_EQ(h.lastCopy(MonitorRecord::Sent).toHex(), expected.toHex());
                ++sent;
            } else {
                EXPECT_TRUE(h.arrived(0).isEmpty());
            }
            EXPECT_EQ(h.copies(MonitorRecord::Sent) - copiesBefore, sends ? 1 : 0);
            EXPECT_EQ(h.driver.currentSocket.data(), h.socket(sends ? c.currentAfterSend : 0));
            for (int other = 1; other < c.connections; ++other)
                EXPECT_TRUE(h.arrived(other).isEmpty()) << "connection " << other;
        }
        EXPECT_EQ(sent, c.sendTicks.size());
    }
}

TEST_F(PollCycle, LateAnswerLeavesTheCycleWaitingForTheOutstandingEntry)
{
    engine.setPlan(wordPlan(3));
    const int device = engine.connectDevice();
    engine.driver.runCycle();
    ASSERT_EQ(engine.take(device, 12), frame(0));
    for (int tick = 1; tick <= 3; ++tick)
        engine.driver.runCycle();
    engine.driver.runCycle();
    ASSERT_EQ(engine.take(device, 12), frame(1));

    // The answer to entry 0 arrives now: it is accepted and moves the cursor onto entry 1,
    // which is the one outstanding.
    engine.deliver(device, answer(0, 77));
    EXPECT_EQ(engine.store().value(0, 0), 77);
    EXPECT_EQ(engine.copies(MonitorRecord::Received), 1);
    EXPECT_EQ(engine.driver.cursor, 1);
    EXPECT_EQ(engine.driver.lastSent, 1);
    for (int tick = 1; tick <= 3; ++tick) {
        engine.driver.runCycle();
        EXPECT_TRUE(engine.arrived(device).isEmpty()) << tick;
    }
    engine.driver.runCycle();
    EXPECT_EQ(engine.take(device, 12), frame(2));
}

TEST_F(PollCycle, IndexAboveByteRangeIsSentAsItsLowEightBitsAndAnsweredAsItself)
{
    engine.setPlan(wordPlan(301));
    const int device = engine.connectDevice();
    engine.driver.cursor = 300;
    engine.driver.lastSent = 299;
    engine.driver.runCycle();
    // Entry 300: holding register 3000 (0x0BB8), tag 300 & 0xFF = 0x2C.
    EXPECT_EQ(engine.take(device, 12).toHex(), QByteArray("2c000000000601030bb80001"));
    EXPECT_EQ(engine.driver.lastSent, 300);

    // Its answer carries tag 44 and is the answer to entry 300, the request sent with that tag.
    engine.deliver(device, answer(300, 5));
    EXPECT_EQ(engine.store().value(0, 300), 5);
    EXPECT_EQ(engine.store().value(0, 44), 0);
    EXPECT_EQ(engine.driver.cursor, 301);
    engine.driver.runCycle();
    EXPECT_EQ(engine.take(device, 12), frame(0));
}

TEST_F(PollCycle, AnswerWithATagNoRequestCarriedIsIgnored)
{
    engine.setPlan(wordPlan(5));
    const int device = engine.connectDevice();
    engine.driver.runCycle();
    ASSERT_EQ(engine.take(device, 12), frame(0));
    // Tag 7 lies beyond the plan; tag 3 names an entry not sent yet.
    for (int tag : {7, 3}) {
        SCOPED_TRACE(tag);
        QByteArray stray = answerTo(frame(tag % 5), QByteArray::fromHex("0009"));
        stray[0] = char(tag);
        engine.deliver(device, stray);
        EXPECT_EQ(engine.driver.cursor, 0);
        EXPECT_EQ(engine.driver.lastSent, 0);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(engine.store().value(0, i), 0) << i;
    }
    // Copied only where byte 0 is a plan index, as every answer is.
    EXPECT_EQ(engine.copies(MonitorRecord::Received), 1);
    // Entry 0 is still awaited, and its answer is taken.
    engine.driver.runCycle();
    EXPECT_TRUE(engine.arrived(device).isEmpty());
    engine.deliver(device, answer(0, 9));
    EXPECT_EQ(engine.store().value(0, 0), 9);
    engine.driver.runCycle();
    EXPECT_EQ(engine.take(device, 12), frame(1));
}

TEST_F(PollCycle, RequestOfUnknownRegisterTypeIsWaitedOutWithoutAFrame)
{
    Plan plan = wordPlan(3);
    plan[1].reg = RegUnknown;
    engine.setPlan(plan);
    const int device = engine.connectDevice();
    engine.driver.runCycle();
    ASSERT_EQ(engine.take(device, 12), frame(0));
    engine.deliver(device, answer(0, 1));
    const int sent = engine.copies(MonitorRecord::Sent);
    for (int tick = 1; tick <= 4; ++tick) {
        engine.driver.runCycle();
        EXPECT_TRUE(engine.arrived(device).isEmpty()) << tick;
    }
    EXPECT_EQ(engine.copies(MonitorRecord::Sent), sent);
    EXPECT_EQ(engine.driver.lastSent, 1);
    engine.driver.runCycle();
    EXPECT_EQ(engine.take(device, 12), frame(2));
}

TEST_F(PollCycle, NothingIsSentWithoutAPlanOrWithoutAConnection)
{
    engine.driver.runCycle();  // plan, but no connection: the counters stay
    engine.setPlan(wordPlan(2));
    engine.driver.runCycle();
    EXPECT_EQ(engine.driver.cursor, 0);
    EXPECT_EQ(engine.driver.lastSent, 1);
    EXPECT_EQ(engine.driver.waitTicks, 0);

    EngineHarness empty;
    const int device = empty.connectDevice();
    for (int tick = 0; tick < 3; ++tick)
        empty.driver.runCycle();
    EXPECT_TRUE(empty.arrived(device).isEmpty());
    EXPECT_TRUE(empty.monitor.empty());
}

TEST_F(PollCycle, NewConnectionContinuesWhereTheCursorStands)
{
    engine.setPlan(wordPlan(3));
    const int first = engine.connectDevice();
    engine.driver.runCycle();
    ASSERT_EQ(engine.take(first, 12), frame(0));
    engine.deliver(first, answer(0, 1));
    engine.peer(first).disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return engine.driver.connections.isEmpty(); }));

    const int second = engine.connectDevice();
    engine.driver.runCycle();
    EXPECT_EQ(engine.take(second, 12), frame(1));
}

}  // namespace
