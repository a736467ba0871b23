// The receive path on a real loopback connection: short blocks and stateVar, answers matched by
// byte 0, what each build decodes, text reports, and which blocks the monitor sees.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>

#include "support/engine_harness.h"

namespace {

constexpr int kStateVar = 11;

class Receive : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine.driver.config.stateVar = kStateVar;
        engine.driver.config.hasStateVar = true;
        engine.setPlan({requestOf(RegHolding, 100, 3, {slotOf(TypeWord, 0, 1), slotOf(TypeShort, 2, 2)}),
                        requestOf(RegCoils, 0, 9, {slotOf(TypeBit, 0, 3), slotOf(TypeBit, 8, 4)})});
        device = engine.connectDevice();
    }
    // Answers to plan entries 0 and 1 as the devices send them, with the given length byte.
    QByteArray registerAnswer(int lengthByte = 6) const
    {
        return answerTo(readRequestFrame(0, engine.driver.plan[0]), QByteArray::fromHex("0005" "0000" "FFFE"),
                        lengthByte);
    }

    EngineHarness engine;
    int device = -1;
};

TEST_F(Receive, FourthShortBlockInARowSetsTheStateVariable)
{
    const QByteArray nine = registerAnswer().left(9);
    // Three short blocks (one of them empty) leave the variable alone; the fourth sets it.
    engine.deliver(device, "abc");
    engine.deliverNothing(device);
    engine.deliver(device, nine);
    EXPECT_EQ(engine.driver.shortReads, 3);
    EXPECT_EQ(engine.store().value(0, kStateVar), 0);
    engine.deliver(device, "x");
    EXPECT_EQ(engine.store().value(0, kStateVar), 1.0);
    EXPECT_EQ(engine.driver.shortReads, 0);

    // A block of 12 bytes in between starts the count again.
    engine.store().setValue(0, kStateVar, 0);
    for (int i = 0; i < 3; ++i)
        engine.deliver(device, "ab");
    engine.deliver(device, registerAnswer().left(12));
    EXPECT_EQ(engine.driver.shortReads, 0);
    for (int i = 0; i < 3; ++i)
        engine.deliver(device, "ab");
    EXPECT_EQ(engine.store().value(0, kStateVar), 0);
    engine.deliver(device, "ab");
    EXPECT_EQ(engine.store().value(0, kStateVar), 1.0);
    EXPECT_TRUE(engine.monitor.size() == 1 && engine.monitor[0].kind() == MonitorRecord::Received);
}

TEST_F(Receive, LengthByteSixIsDecodedByBothBuildsAnyOtherOnlyByTheEarlyBuild)
{
    struct Case {
        Build build;
        int lengthByte;
        bool decoded;
    };
    const Case cases[] = {
        {Build::Regbridge, 6, true},
        {Build::Regbridge, 9, false},  // the standard length of a three-register answer
        {Build::Early, 6, true},
        {Build::Early, 9, true},
        {Build::Early, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.build) << " length " << c.lengthByte);
        EngineHarness h(c.build);
        h.setPlan(engine.driver.plan);
        const int d = h.connectDevice();
        h.poll(d, 0);
        h.store().setValue(0, 1, -1);
        h.store().setValue(0, 2, -1);
        h.driver.waitTicks = 2;
        const QByteArray block = registerAnswer(c.lengthByte);
        h.deliver(d, block);
        EXPECT_EQ(h.store().value(0, 1), c.decoded ? 5 : -1);
        EXPECT_EQ(h.store().value(0, 2), c.decoded ? -2 : -1);
        // Counted as the answer either way.
        EXPECT_EQ(h.driver.cursor, 1);
        EXPECT_EQ(h.driver.waitTicks, 0);
        EXPECT_EQ(h.lastCopy(MonitorRecord::Received).toHex(), block.toHex());
    }
}

TEST_F(Receive, SlotsBeyondTheReceivedBlockKeepTheirValues)
{
    engine.store().setValue(0, 2, 42);
    engine.store().setValue(0, 4, 42);
    // Registers 0 and 1 only; the Short at register 2 was not received.
    engine.poll(device, 0);
    engine.deliver(device, registerAnswer().left(13));
    EXPECT_EQ(engine.store().value(0, 1), 5);
    EXPECT_EQ(engine.store().value(0, 2), 42);
    // One coil byte: bit 8 lies in the byte that did not come.
    engine.poll(device, 1);
    engine.deliver(device, answerTo(readRequestFrame(1, engine.driver.plan[1]), QByteArray::fromHex("01")));
    EXPECT_EQ(engine.store().value(0, 3), 1);
    EXPECT_EQ(engine.store().value(0, 4), 42);
}

TEST_F(Receive, OnlyTheFirstOfTwoAnswersInOneBlockIsTaken)
{
    const QByteArray second = answerTo(readRequestFrame(1, engine.driver.plan[1]), QByteArray::fromHex("0101"));
    engine.poll(device, 0);
    engine.deliver(device, registerAnswer() + second);
    EXPECT_EQ(engine.store().value(0, 1), 5);
    EXPECT_EQ(engine.store().value(0, 3), 0);
    EXPECT_EQ(engine.driver.cursor, 1);
    EXPECT_EQ(engine.copies(MonitorRecord::Received), 1);
    EXPECT_EQ(engine.lastCopy(MonitorRecord::Received).size(), registerAnswer().size() + second.size());
}

TEST_F(Receive, WithoutAStateVarElementNoVariableIsWritten)
{
    for (bool named : {false, true}) {
        SCOPED_TRACE(named);
        EngineHarness h;
        h.driver.config.hasStateVar = named;  // stateVar 0, as a file naming 0 or none leaves it
        const int d = h.connectDevice();
        h.store().setValue(0, 0, 42);
        for (int i = 0; i < 8; ++i)
            h.deliver(d, "ab");
        EXPECT_EQ(h.store().value(0, 0), named ? 1.0 : 42);
    }
}

// Blocks that are no answer to the read outstanding for their byte 0: a standard device's echo
// of a control write, an exception, another function's answer, or the right answer on another
// connection. None stores anything or moves the cursor; each is still shown on the monitor.
TEST_F(Receive, BlocksThatAnswerNoReadSentStoreNothing)
{
    struct Case {
        const char* name;
        QByteArray block;
        bool onOtherConnection;
    };
    const QByteArray right = registerAnswer();
    const Case cases[] = {
        {"echo of write coil (5)", QByteArray::fromHex("000000000006010500050000"), false},
        {"echo of write register (6)", QByteArray::fromHex("000000000006010600050001"), false},
        {"echo of write coils (15)", QByteArray::fromHex("000000000006010F00050001"), false},
        {"echo of write registers (16)", QByteArray::fromHex("000000000006011000050002"), false},
        {"echo of 0x26", QByteArray::fromHex("000000000006012600280002"), false},
        {"exception to the read, padded", QByteArray::fromHex("000000000003018302000000"), false},
        {"exception to the read, length 6", QByteArray::fromHex("000000000006018302000000"), false},
        {"answer of function 4 to a read of 3", answerTo(QByteArray::fromHex("000000000006010400640003"),
                                                         QByteArray::fromHex("0005" "0000" "FFFE")), false},
        {"the right answer on another connection", right, true},
    };
    for (Build build : {Build::Regbridge, Build::Early}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << int(build) << " " << c.name);
            EngineHarness h(build);
            h.setPlan(engine.driver.plan);
            const int first = h.connectDevice();
            const int other = h.connectDevice();
            h.poll(first, 0);
            h.driver.waitTicks = 2;
            h.store().setValue(0, 1, -1);
            h.store().setValue(0, 2, -1);
            h.deliver(c.onOtherConnection ? other : first, c.block);
            EXPECT_EQ(h.store().value(0, 1), -1);
            EXPECT_EQ(h.store().value(0, 2), -1);
            EXPECT_EQ(h.driver.cursor, 0);
            EXPECT_EQ(h.driver.waitTicks, 2);
            EXPECT_EQ(h.lastCopy(MonitorRecord::Received).toHex(), c.block.toHex());
            // The answer itself, on the request's connection, is still taken.
            h.deliver(first, right);
            EXPECT_EQ(h.store().value(0, 1), 5);
            EXPECT_EQ(h.driver.cursor, 1);
        }
    }
}

// A burst longer than one block is read to its end at once, so the next answer is read on its
// own and stored at the next exchange.
TEST_F(Receive, BurstLongerThanOneBlockLeavesNoStaleBytes)
{
    engine.poll(device, 0);
    QByteArray burst(1500, '\xEE');  // byte 0 of every block names no request
    engine.deliver(device, burst);
    EXPECT_EQ(engine.socket(device)->bytesAvailable(), 0);
    EXPECT_EQ(engine.driver.recvLength, 1500 - 1024);
    engine.store().setValue(0, 1, -1);
    engine.driver.runCycle();  // entry 0 is still awaited
    engine.deliver(device, registerAnswer());
    EXPECT_EQ(engine.store().value(0, 1), 5);
    EXPECT_EQ(engine.driver.cursor, 1);
    engine.driver.runCycle();
    EXPECT_EQ(engine.take(device, 12), readRequestFrame(1, engine.driver.plan[1]));
}

TEST_F(Receive, MonitorSeesAcceptedAnswersOnly)
{
    struct Case {
        const char* name;
        QByteArray block;
        bool copied;
    };
    QByteArray outOfRange = registerAnswer();
    outOfRange[0] = 2;
    const Case cases[] = {
        {"short block", registerAnswer().left(9), false},
        {"text report", textReport(0, "a  b"), false},
        {"byte 0 beyond the plan", outOfRange, false},
        {"answer", registerAnswer(), true},
        {"answer not decoded", registerAnswer(9), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.monitor.clear();
        engine.deliver(device, c.block);
        ASSERT_EQ(engine.monitor.size(), c.copied ? 1u : 0u);
        if (c.copied) {
            EXPECT_EQ(engine.monitor[0].kind(), MonitorRecord::Received);
            EXPECT_EQ(engine.monitor[0].length(), c.block.size());
            EXPECT_EQ(engine.lastCopy(MonitorRecord::Received).toHex(), c.block.toHex());
        }
    }
}

TEST_F(Receive, TextReportsGoIntoTheRingWithTheDriversTime)
{
    struct Case {
        QByteArray text;
        QByteArray rest;
    };
    const Case cases[] = {
        {"12:00:01  door open", "door open"},
        {"alarm", "larm"},  // no pair of spaces: the text loses its first byte
        {"a  b  c", "b  c"},
        {QByteArray("ok\0hidden", 9), "k"},
        {"x", ""},
        {"first of six", "irst of six"},
    };
    engine.store().setMessageCount(0);
    engine.driver.waitTicks = 2;
    const QRegularExpression stamp("^(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)  ");
    int slot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.constData());
        const QDateTime before = QDateTime::currentDateTime();
        engine.deliver(device, textReport(slot + 1, c.text));
        const QDateTime after = QDateTime::currentDateTime();

        const QByteArray message = engine.store().message(slot);
        const auto match = stamp.match(QString::fromLatin1(message));
        ASSERT_TRUE(match.hasMatch()) << message.constData();
        const QDateTime at = QDateTime::fromString(match.captured(1), "yyyy-MM-dd hh:mm:ss");
        EXPECT_LE(at.toSecsSinceEpoch(), after.toSecsSinceEpoch());
        EXPECT_GE(at.toSecsSinceEpoch(), before.toSecsSinceEpoch());
        EXPECT_EQ(message.mid(21), c.rest);
        EXPECT_EQ(engine.store().messageCount(), slot + 1);
        // Byte 0 becomes the cursor, which is not advanced; the wait goes on.
        EXPECT_EQ(engine.driver.cursor, slot + 1);
        EXPECT_EQ(engine.driver.waitTicks, 2);
        slot = (slot + 1) % 5;
    }
    EXPECT_EQ(engine.store().messageCount(), 1);
    EXPECT_EQ(engine.store().message(0).mid(21), "irst of six");
    EXPECT_EQ(engine.store().message(1).mid(21), "larm");
    EXPECT_TRUE(engine.monitor.empty());
}

TEST_F(Receive, LongTextReportIsCutToOneMessageSlotAndEndsWithTheBlock)
{
    engine.store().setMessageCount(0);
    const QByteArray text = "id  " + QByteArray(250, 'z');
    engine.deliver(device, textReport(0, text));
    const QByteArray message = engine.store().message(0);
    EXPECT_EQ(message.size(), 199);
    EXPECT_EQ(message.mid(21), QByteArray(199 - 21, 'z'));

    // The length byte promises 40 bytes but only 5 came: the text ends with the block.
    QByteArray cut = textReport(1, "ab  cdefgh").left(13 + 5);
    cut[12] = 40;
    engine.deliver(device, cut);
    EXPECT_EQ(engine.store().message(1).mid(21), "c");
}

}  // namespace
