// regbridge-lw's poll cycle tick by tick, against a device played by the test on loopback: the
// plan strictly in order, the three-tick wait, the blocks that end it, an empty plan, and a plan
// longer than the transaction byte can count.
#include <gtest/gtest.h>

#include "support/lw_harness.h"
#include "support/event_loop.h"
#include "support/scripted_device.h"

namespace {

const QByteArray kWordData = QByteArray::fromHex("0102");

// With frameLen 29 (ten registers a request): entry 0 holding registers from 0, entry 1 the coil
// at 7, entry 2 holding registers 100 to 104.
const QList<LwPoint> kThreeEntries = {
    {RegHolding, TypeWord, 0, 10},
    {RegCoils, TypeBit, 7, 11},
    {RegHolding, TypeWord, 100, 12},
    {RegHolding, TypeWord, 104, 13},
};

class LwCycle : public ::testing::Test {
protected:
    void load(const QList<LwPoint>& points, int frameLen = 29)
    {
        LwDeviceFile file;
        file.port = device.port();
        file.frameLen = frameLen;
        lw.load(file, points);
        ASSERT_TRUE(lw.waitConnected());
        ASSERT_TRUE(waitUntil([&] { return device.connected(); }));
    }

    // The tag (byte 0) of the frame sent in the tick, -1 when none was sent; stateVar must be
    // written 1.0 in every tick.
    int tickTag()
    {
        lw.setValue(lw.driver().config.stateVar, -1);
        const QList<QByteArray> sent = lw.tick();
        EXPECT_EQ(lw.stateVar(), 1.0);
        EXPECT_LE(sent.size(), 1);
        return sent.isEmpty() ? -1 : quint8(sent[0][0]);
    }

    // Sends block to the driver and waits until it has taken it.
    void deliver(const QByteArray& block)
    {
        const int before = lw.records.size();
        device.send(block);
        ASSERT_TRUE(waitUntil([&] { return lw.records.size() > before; }));
    }

    // Answers the request the device received last with one register per quantity.
    void answerLast()
    {
        ASSERT_TRUE(waitUntil([&] { return !device.frames.isEmpty(); }));
        deliver(readAnswer(device.frames.last(), kWordData.repeated(10)));
    }

    ScriptedDevice device;
    LwHarness lw;
};

TEST_F(LwCycle, AnsweredRequestsGoOnePerTickInPlanOrderAndWrap)
{
    load(kThreeEntries);
    ASSERT_EQ(lw.driver().requestCount, 3);
    QList<int> tags;
    for (int t = 0; t < 7; ++t) {
        tags << tickTag();
        answerLast();
        EXPECT_FALSE(lw.driver().awaitingAnswer);
    }
    EXPECT_EQ(tags, QList<int>({0, 1, 2, 0, 1, 2, 0}));
    ASSERT_TRUE(waitUntil([&] { return device.frames.size() == 7; }));
    EXPECT_EQ(device.frames[2], QByteArray::fromHex("020000000006010300640005"));
    EXPECT_EQ(device.frames[1], QByteArray::fromHex("010000000006010100070001"));
    EXPECT_EQ(lw.value(10), 0x0102);
    EXPECT_EQ(lw.value(11), 1);  // the request starts at the coil: bit 0 of 0x01
    EXPECT_EQ(lw.value(12), 0x0102);
    EXPECT_EQ(lw.value(13), 0x0102);
}

TEST_F(LwCycle, UnansweredRequestsGoEveryFourthTick)
{
    load(kThreeEntries);
    QList<int> sentAt;
    QList<int> tags;
    for (int t = 0; t < 13; ++t) {
        const int tag = tickTag();
        if (tag >= 0) {
            sentAt << t;
            tags << tag;
        }
        if (t % 4 == 1 || t % 4 == 2)
            EXPECT_EQ(lw.driver().waitTicks, t % 4) << "tick " << t;
    }
    EXPECT_EQ(sentAt, QList<int>({0, 4, 8, 12}));
    EXPECT_EQ(tags, QList<int>({0, 1, 2, 0}));
    EXPECT_TRUE(waitUntil([&] { return device.frames.size() == 4; }));
    EXPECT_TRUE(lw.clientConnected());
}

// An answer ends the wait but leaves waitTicks as it was, so the next unanswered request is
// abandoned sooner.
TEST_F(LwCycle, AWaitCutShortShortensTheNextWait)
{
    struct Case {
        int idleTicksBeforeAnswer;
        QList<int> sentAt;  // entries 0, 1, 2, 0
    };
    for (const Case& c : {Case{1, {0, 2, 5, 9}}, Case{2, {0, 3, 5, 9}}}) {
        SCOPED_TRACE(c.idleTicksBeforeAnswer);
        LwHarness fresh;
        ScriptedDevice target;
        LwDeviceFile file;
        file.port = target.port();
        file.frameLen = 29;
        fresh.load(file, kThreeEntries);
        ASSERT_TRUE(fresh.waitConnected());
        ASSERT_TRUE(waitUntil([&] { return target.connected(); }));
        QList<int> sentAt;
        for (int t = 0; t < 10; ++t) {
            if (!fresh.tick().isEmpty())
                sentAt << t;
            if (t == c.idleTicksBeforeAnswer) {
                ASSERT_TRUE(waitUntil([&] { return target.frames.size() == 1; }));
                target.send(readAnswer(target.frames[0], kWordData));
                ASSERT_TRUE(waitUntil([&] { return !fresh.driver().awaitingAnswer; }));
                EXPECT_EQ(fresh.driver().waitTicks, c.idleTicksBeforeAnswer);
            }
        }
        EXPECT_EQ(sentAt, c.sentAt);
    }
}

// Whatever block arrives during a wait ends it, and the next entry goes at the next tick; only a
// read answer whose byte 0 names an entry stores anything, against that entry.
TEST_F(LwCycle, AnyBlockEndsTheWaitAndOnlyReadAnswersStore)
{
    struct Case {
        const char* name;
        QByteArray block;
        double storedIn10;  // entry 0's variable, -1: untouched
    };
    const Case cases[] = {
        {"late answer to entry 0", answerFrame(0, 3, QByteArray::fromHex("0007")), 7},
        {"answer to a coil write", QByteArray::fromHex("000000000006010500070000"), -1},
        {"answer to a register write", QByteArray::fromHex("000000000006010600000007"), -1},
        {"exception answer", answerFrame(0, 0x83, QByteArray()), -1},
        {"block naming no entry", answerFrame(200, 3, QByteArray::fromHex("0007")), -1},
        {"function 0x30", answerFrame(0, 0x30, QByteArray::fromHex("0007")), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LwHarness fresh;
        ScriptedDevice target;
        LwDeviceFile file;
        file.port = target.port();
        file.frameLen = 29;
        fresh.load(file, kThreeEntries);
        ASSERT_TRUE(fresh.waitConnected());
        fresh.setValue(10, -1);
        fresh.setValue(12, -1);
        for (int t = 0; t < 5; ++t)
            fresh.tick();  // entry 0 at tick 0, abandoned; entry 1 at tick 4, waiting
        ASSERT_TRUE(fresh.driver().awaitingAnswer);
        const int before = fresh.records.size();
        target.send(c.block);
        ASSERT_TRUE(waitUntil([&] { return fresh.records.size() > before; }));
        EXPECT_FALSE(fresh.driver().awaitingAnswer);
        EXPECT_EQ(fresh.records.last().kind(), MonitorRecord::Received);
        EXPECT_EQ(recordFrame(fresh.records.last()), c.block);
        EXPECT_EQ(fresh.value(10), c.storedIn10);
        EXPECT_EQ(fresh.value(12), -1);
        const QList<QByteArray> next = fresh.tick();
        ASSERT_EQ(next.size(), 1);
        EXPECT_EQ(next[0][0], 2);
        EXPECT_EQ(fresh.driver().rtdb->messageCount(), 0);
    }
}

TEST_F(LwCycle, EmptyPlanWritesStateVarAndServicesControlAtEveryTick)
{
    load({{RegCoils, TypeBit, 5, 20, 0, Access::WriteOnly}});
    ASSERT_EQ(lw.driver().requestCount, 0);
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ(tickTag(), -1);
    lw.postControl(20, "1");
    const QList<QByteArray> sent = lw.tick();
    EXPECT_EQ(sent, QList<QByteArray>({QByteArray::fromHex("000000000006010500 05FF00")}));
    EXPECT_EQ(lw.controlFlag(), 0);
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ(tickTag(), -1);
    ASSERT_TRUE(waitUntil([&] { return device.frames.size() == 1; }));
    EXPECT_EQ(device.frames[0], sent[0]);
}

// 300 entries: byte 0 counts only to 255, so entry 299 goes out with 43; every answer is still
// decoded against its own entry, the request sent last with its byte 0.
TEST_F(LwCycle, PlanOfThreeHundredEntriesWrapsTheTransactionByteAndStoresEveryAnswerInItsPlace)
{
    QList<LwPoint> points;
    for (int i = 0; i < 300; ++i)
        points << LwPoint{RegHolding, TypeWord, i, i};
    device.responder = [](const QByteArray& request) {
        return readAnswer(request, request.mid(8, 2));  // each register holds its own address
    };
    load(points, 11);  // frameLen 11: one register a request
    ASSERT_EQ(lw.driver().requestCount, 300);
    EXPECT_EQ(lw.driver().monitorGreeting[1], 300 & 0xFF);
    for (int i = 0; i < 300; ++i)
        lw.setValue(i, -1);
    QList<QByteArray> sent;
    for (int t = 0; t < 300; ++t) {
        sent += lw.tick();
        ASSERT_TRUE(waitUntil([&] { return !lw.driver().awaitingAnswer; })) << "tick " << t;
    }
    ASSERT_EQ(sent.size(), 300);
    EXPECT_EQ(sent[299], QByteArray::fromHex("2B0000000006010301 2B0001"));
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(lw.value(i), i) << "variable " << i;
    }
}

}  // namespace
