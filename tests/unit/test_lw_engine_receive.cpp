// regbridge-lw's receive path: blocks longer than the receive buffer, and answers shorter than
// their request.
#include <gtest/gtest.h>

#include "modbus/slot_decode.h"
#include "net/qsocket_client.h"
#include "support/event_loop.h"
#include "support/lw_harness.h"
#include "support/scripted_device.h"

namespace {

// Register r of an answer's data holds r + 1.
QByteArray countingRegisters(int count)
{
    QByteArray data;
    for (int r = 0; r < count; ++r)
        data += char((r + 1) >> 8), data += char(r + 1);
    return data;
}

// 1500 bytes waiting: the first 1024 are one block, the rest the next, each handled as a block
// of its own; a slot whose bytes lie beyond the first block is not stored from it.
TEST(LwReceive, MoreThanOneBlockWaitingIsTakenBlockByBlock)
{
    ScriptedDevice device;
    LwHarness lw;
    LwDeviceFile file;
    file.port = device.port();
    file.frameLen = 1100;  // up to 545 registers a request
    lw.load(file,
            {{RegHolding, TypeWord, 0, 10}, {RegHolding, TypeWord, 500, 11}, {RegHolding, TypeWord, 508, 12},
             {RegInput, TypeWord, 0, 13}},
            false);
    ASSERT_TRUE(lw.waitConnected());
    ASSERT_EQ(lw.driver().requestCount, 2);
    for (int index : {10, 11, 12, 13})
        lw.setValue(index, -1);
    ASSERT_EQ(lw.sendWithoutWaiting(2).size(), 2);
    lw.records.clear();

    // entry 0's answer cut at 1024 bytes (registers 0 to 507), then entry 1's answer
    const QByteArray first = answerFrame(0, 3, countingRegisters(510)).left(1024);
    QByteArray second = answerFrame(1, 4, QByteArray::fromHex("0BB8"));
    second += QByteArray(1500 - 1024 - second.size(), '\x11');
    device.send(first + second);
    ASSERT_TRUE(waitUntil([&] { return lw.driver().deviceClient->pendingBytes() == 1500; }));
    lw.driver().awaitingAnswer = true;
    lw.driver().receiveFrame();

    ASSERT_EQ(lw.records.size(), 2);
    EXPECT_EQ(recordFrame(lw.records[0]), first);
    EXPECT_EQ(recordFrame(lw.records[1]), second);
    EXPECT_FALSE(lw.driver().awaitingAnswer);
    EXPECT_EQ(lw.driver().deviceClient->pendingBytes(), 0);
    EXPECT_EQ(lw.value(10), 1);
    EXPECT_EQ(lw.value(11), 501);
    EXPECT_EQ(lw.value(12), -1);  // register 508 lies in bytes 1025-1026
    EXPECT_EQ(lw.value(13), 3000);
}

// The receive buffer keeps the bytes of the longer answer before; a short answer must not
// be completed with them.
TEST(LwReceive, SlotsBeyondAShortAnswerKeepTheirValues)
{
    ScriptedDevice device;
    LwHarness lw;
    LwDeviceFile file;
    file.port = device.port();
    lw.load(file, {{RegHolding, TypeWord, 0, 10}, {RegHolding, TypeFloat, 4, 11}, {RegCoils, TypeBit, 20, 12},
                   {RegCoils, TypeBit, 29, 13}});
    ASSERT_TRUE(lw.waitConnected());
    ASSERT_EQ(lw.driver().requestCount, 2);
    ASSERT_EQ(lw.sendWithoutWaiting(2).size(), 2);
    const auto deliver = [&](const QByteArray& block) {
        const int before = lw.records.size();
        device.send(block);
        ASSERT_TRUE(waitUntil([&] { return lw.records.size() > before; }));
    };
    // Each block leaves its bytes in the buffer for the shorter one after it.
    deliver(answerFrame(0, 3, QByteArray::fromHex("0004 0000 0000 0000 4120 1234")));
    deliver(answerFrame(1, 1, QByteArray::fromHex("FF FF")));
    EXPECT_EQ(lw.value(10), 4);
    EXPECT_EQ(lw.value(11), floatFromBits(0x41201234));
    EXPECT_EQ(lw.value(12), 1);
    EXPECT_EQ(lw.value(13), 1);

    deliver(answerFrame(0, 3, QByteArray::fromHex("0009 0000 0000 0000 4130")));  // the float's second register is missing
    deliver(answerFrame(1, 1, QByteArray::fromHex("00")));                        // coil 29's byte is missing
    EXPECT_EQ(lw.value(10), 9);
    EXPECT_EQ(lw.value(11), floatFromBits(0x41201234));
    EXPECT_EQ(lw.value(12), 0);
    EXPECT_EQ(lw.value(13), 1);
}

// Blocks that answer no read sent with their byte 0: echoes of control writes, exceptions,
// another function's answer, a byte 0 no request carried. Each ends the wait and is shown on
// the monitor, and none stores anything; the answer itself still is.
TEST(LwReceive, BlocksThatAnswerNoReadSentStoreNothing)
{
    const struct {
        const char* name;
        QByteArray block;
    } cases[] = {
        {"echo of write coil (5)", QByteArray::fromHex("000000000006010500050000")},
        {"echo of write register (6)", QByteArray::fromHex("000000000006010600050001")},
        {"echo of write coils (15)", QByteArray::fromHex("000000000006010F00050001")},
        {"echo of write registers (16)", QByteArray::fromHex("000000000006011000050002")},
        {"echo of mask write (22)", QByteArray::fromHex("00000000000801160005FFFF0000")},
        {"echo of 0x26", QByteArray::fromHex("000000000006012600280002")},
        {"exception to the read", QByteArray::fromHex("000000000003018302")},
        {"answer of function 4 to a read of 3", answerFrame(0, 4, QByteArray::fromHex("0005"))},
        {"byte 0 of a request not sent", answerFrame(1, 3, QByteArray::fromHex("0005"))},
    };
    ScriptedDevice device;
    LwHarness lw;
    LwDeviceFile file;
    file.port = device.port();
    lw.load(file, {{RegHolding, TypeWord, 0, 10}, {RegHolding, TypeWord, 500, 11}});
    ASSERT_TRUE(lw.waitConnected());
    ASSERT_EQ(lw.driver().requestCount, 2);
    ASSERT_EQ(lw.sendWithoutWaiting(1).size(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lw.setValue(10, -1);
        lw.setValue(11, -1);
        lw.driver().awaitingAnswer = true;
        const int before = lw.records.size();
        device.send(c.block);
        ASSERT_TRUE(waitUntil([&] { return lw.records.size() > before; }));
        EXPECT_EQ(recordFrame(lw.records.last()), c.block);
        EXPECT_FALSE(lw.driver().awaitingAnswer);
        EXPECT_EQ(lw.value(10), -1);
        EXPECT_EQ(lw.value(11), -1);
    }
    const int before = lw.records.size();
    device.send(answerFrame(0, 3, QByteArray::fromHex("0005")));
    ASSERT_TRUE(waitUntil([&] { return lw.records.size() > before; }));
    EXPECT_EQ(lw.value(10), 5);
}

// With every entry sent, an answer whose byte 0 equals the plan's size answers none of them: it
// is copied to the monitor and stores nothing. The plan is loaded with a fourth entry, which is
// then removed while the test keeps its slots: the bytes just past the plan's end still read as
// that entry, so a receive path that took byte 0 = 3 as an entry would store from them on any
// build, not only where the list checks its index.
TEST(LwReceive, ByteZeroEqualToThePlanSizeNamesNoEntry)
{
    ScriptedDevice device;
    LwHarness lw;
    LwDeviceFile file;
    file.port = device.port();
    file.frameLen = 11;  // one register a request
    lw.load(file, {{RegHolding, TypeWord, 0, 10}, {RegHolding, TypeWord, 1, 11}, {RegHolding, TypeWord, 2, 12},
                   {RegHolding, TypeWord, 3, 13}});
    ASSERT_TRUE(lw.waitConnected());
    lw::Plan& plan = lw.driver().plan;
    ASSERT_EQ(plan.size(), 4);
    const QVector<PollSlot> removedSlots = plan.last().slotList;
    plan.removeLast();
    lw.driver().requestCount = int(plan.size());
    ASSERT_EQ(lw.sendWithoutWaiting(3).size(), 3);
    for (int index : {10, 11, 12, 13})
        lw.setValue(index, -1);
    const auto deliver = [&](const QByteArray& block) {
        const int before = lw.records.size();
        device.send(block);
        ASSERT_TRUE(waitUntil([&] { return lw.records.size() > before; }));
        EXPECT_EQ(recordFrame(lw.records.last()), block);
    };

    deliver(answerFrame(3, 3, QByteArray::fromHex("0007")));
    for (int index : {10, 11, 12, 13})
        EXPECT_EQ(lw.value(index), -1) << "variable " << index;

    deliver(answerFrame(2, 3, QByteArray::fromHex("0007")));  // the last entry's answer stores
    EXPECT_EQ(lw.value(12), 7);
    EXPECT_EQ(lw.value(13), -1);
}

}  // namespace
