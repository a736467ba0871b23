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
    engine.deliver(device, registerAnswer().left(13));
    EXPECT_EQ(engine.store().value(0, 1), 5);
    EXPECT_EQ(engine.store().value(0, 2), 42);
    // One coil byte: bit 8 lies in the byte that did not come.
    engine.deliver(device, answerTo(readRequestFrame(1, engine.driver.plan[1]), QByteArray::fromHex("01")));
    EXPECT_EQ(engine.store().value(0, 3), 1);
    EXPECT_EQ(engine.store().value(0, 4), 42);
}

TEST_F(Receive, OnlyTheFirstOfTwoAnswersInOneBlockIsTaken)
{
    const QByteArray second = answerTo(readRequestFrame(1, engine.driver.plan[1]), QByteArray::fromHex("0101"));
    engine.deliver(device, registerAnswer() + second);
    EXPECT_EQ(engine.store().value(0, 1), 5);
    EXPECT_EQ(engine.store().value(0, 3), 0);
    EXPECT_EQ(engine.driver.cursor, 1);
    EXPECT_EQ(engine.monitor.size(), 1u);
    EXPECT_EQ(engine.monitor[0].length(), registerAnswer().size() + second.size());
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
