// regbridge-lw's control writes through the poll cycle: each write function reaches the device
// as composed, the wait it starts, and requests that stay pending until a connected client took
// their frame.
#include <gtest/gtest.h>

#include "support/lw_harness.h"
#include "support/event_loop.h"
#include "support/scripted_device.h"
#include "support/warning_capture.h"

namespace {

const QList<LwPoint> kPoints = {
    {RegHolding, TypeWord, 0, 10, 0, Access::ReadOnly},  // one read request
    {RegCoils, TypeBit, 5, 20, 0, Access::WriteOnly},
    {RegHolding, TypeWord, 40, 21, 0, Access::WriteOnly, 1, 0, {}, {}, 2},
    {RegHolding, TypeBit, 40, 22, 0, Access::WriteOnly, 1, 0, {}, {}, 2},
    {RegDiscreteInputs, TypeBit, 6, 23, 0, Access::WriteOnly},
    {RegInput, TypeWord, 7, 24, 0, Access::WriteOnly},
    {RegCoils, TypeBit, 16, 25, 0, Access::WriteOnly},
    {RegHolding, TypeFloat, 50, 26, 0, Access::WriteOnly, 1, 0, {}, {}, 2},
    {RegHolding, TypeDouble, 60, 27, 0, Access::WriteOnly, 1, 0, {}, {}, 2},
};

class LwControl : public ::testing::Test {
protected:
    void load(const LwDeviceFile& file)
    {
        lw.load(file, kPoints);
        ASSERT_TRUE(lw.waitConnected());
        ASSERT_TRUE(waitUntil([&] { return device.connected(); }));
    }

    LwDeviceFile file()
    {
        LwDeviceFile f;
        f.port = device.port();
        return f;
    }

    ScriptedDevice device;
    LwHarness lw;
};

// A write that awaits its answer takes the tick's turn; write multiple registers does not, and
// the read request goes out in the same tick.
TEST_F(LwControl, EveryWriteFunctionReachesTheDeviceInItsOwnFrame)
{
    struct Case {
        int index;
        const char* text;
        const char* frameHex;
        bool awaitsAnswer;
    };
    const Case cases[] = {
        {20, "1", "000000000006 01 05 0005 FF00", true},
        {20, "2", "000000000006 01 05 0005 0000", true},
        {25, "1 0 1 1 0 0 0 0 1", "000000000009 01 0F 0010 0009 02 0D01", true},
        {21, "100", "000000000006 02 06 0028 0064", true},
        {22, "65280 4", "000000000008 02 16 0028 FF00 0004", true},
        {21, "100 -1", "00000000000B 02 10 0028 0002 04 0064FFFF", false},
    };
    load(file());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QByteArray frame = QByteArray::fromHex(c.frameHex);
        // finish any wait first, so that the tick would send a read request
        ASSERT_TRUE(lw.tickUntil([&] { return !lw.driver().awaitingAnswer; }, 5, 0));
        const int received = device.frames.size();
        lw.postControl(c.index, c.text);
        const QList<QByteArray> sent = lw.tick();
        EXPECT_EQ(lw.controlFlag(), 0);
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(sent[0], frame);
        EXPECT_EQ(sent.size(), c.awaitsAnswer ? 1 : 2);  // the read request follows only a frame E
        EXPECT_TRUE(lw.driver().awaitingAnswer);
        ASSERT_TRUE(waitUntil([&] { return device.frames.size() == received + sent.size(); }));
        EXPECT_EQ(device.frames[received], frame);
    }
}

// Not connected: the request stays pending and nothing is copied to the monitor; the first tick
// with the client connected writes it and consumes it.
TEST_F(LwControl, RequestStaysPendingUntilAConnectedClientTookItsFrame)
{
    struct Case {
        const char* name;
        bool reconnects;
    };
    for (const Case& c : {Case{"re-connecting", true}, Case{"without re-connection", false}}) {
        SCOPED_TRACE(c.name);
        ScriptedDevice target;
        LwHarness fresh;
        LwDeviceFile f;
        f.port = target.port();
        if (!c.reconnects)
            f.ipAddress2 = "192.0.2.20";
        fresh.load(f, kPoints);
        ASSERT_TRUE(fresh.waitConnected());
        target.dropConnection();
        ASSERT_TRUE(waitUntil([&] { return !fresh.clientConnected(); }));
        if (c.reconnects)
            target.close();
        fresh.postControl(21, "77");
        for (int t = 0; t < 6; ++t) {
            EXPECT_TRUE(fresh.tick().isEmpty());
            waitUntil([] { return false; }, 2);
        }
        EXPECT_EQ(fresh.controlFlag(), 1);
        EXPECT_TRUE(fresh.records.isEmpty()) << "a copy of a frame that was not sent";
        if (!c.reconnects)
            continue;  // nothing will ever take it
        ASSERT_TRUE(target.listen());
        ASSERT_TRUE(fresh.tickUntil([&] { return fresh.clientConnected(); }, 100));
        EXPECT_EQ(fresh.controlFlag(), 1);
        const QList<QByteArray> sent = fresh.tick();
        EXPECT_EQ(fresh.controlFlag(), 0);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0], QByteArray::fromHex("000000000006 02 06 0028 004D"));
        EXPECT_TRUE(waitUntil([&] { return target.frames.size() == 1 && target.frames[0] == sent[0]; }));
    }
}

TEST_F(LwControl, RequestsWithoutAFrameAreConsumedUnsent)
{
    struct Case {
        int index;
        const char* text;
    };
    load(file());
    for (const Case& c : {Case{20, ""}, Case{20, "   "}, Case{23, "1"}, Case{24, "1"}}) {
        SCOPED_TRACE(testing::Message() << c.index << " '" << c.text << "'");
        WarningCapture warnings;
        lw.postControl(c.index, c.text);
        const int before = lw.records.size();
        lw.driver().serviceControl();
        EXPECT_EQ(lw.controlFlag(), 0);
        EXPECT_EQ(lw.records.size(), before);
        EXPECT_EQ(warnings.warnings().size(), 1);
    }
    waitUntil([] { return false; }, 20);
    EXPECT_TRUE(device.frames.isEmpty());
}

// A text with a piece that is not an integer from -32768 to 65535 writes nothing, whatever the
// point: a set point of a Float or Double point is given as its raw registers, so "12.5" is refused,
// not written as 0. Consumed with one warning naming the variable, the text and the piece; the
// next good request is the first frame the device sees.
TEST_F(LwControl, TextWithAPieceThatIsNoControlValueWritesNothing)
{
    struct Case {
        int index;
        const char* text;
        const char* piece;
    };
    const Case cases[] = {
        {26, "12.5", "12.5"},       {27, "1e308", "1e308"}, {27, "nan", "nan"},     {26, "16672 0.0", "0.0"},
        {20, "on", "on"},           {25, "1 0 abc", "abc"}, {21, "12abc", "12abc"}, {21, "70000", "70000"},
        {21, "65536", "65536"},     {22, "-32769 4", "-32769"},
    };
    load(file());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(lw.tickUntil([&] { return !lw.driver().awaitingAnswer; }, 5, 0));
        const int received = device.frames.size();
        WarningCapture warnings;
        lw.postControl(c.index, c.text);
        const int before = lw.records.size();
        lw.driver().serviceControl();
        EXPECT_EQ(lw.controlFlag(), 0);
        EXPECT_EQ(lw.records.size(), before) << "a copy of a frame";
        ASSERT_EQ(warnings.warnings().size(), 1) << warnings.warnings().join('\n').toStdString();
        const QString warning = warnings.warnings().first();
        EXPECT_TRUE(warning.contains(QStringLiteral("variable %1").arg(c.index))) << warning.toStdString();
        EXPECT_TRUE(warning.contains(QStringLiteral("\"%1\"").arg(c.text))) << warning.toStdString();
        EXPECT_TRUE(warning.contains(QStringLiteral("\"%1\" is not an integer").arg(c.piece))) << warning.toStdString();

        lw.postControl(21, "3");
        const QList<QByteArray> sent = lw.tick();
        ASSERT_FALSE(sent.isEmpty());
        const QByteArray good = QByteArray::fromHex("000000000006 02 06 0028 0003");
        EXPECT_EQ(sent[0], good);
        ASSERT_TRUE(waitUntil([&] { return device.frames.size() > received; }));
        EXPECT_EQ(device.frames[received], good);
    }
}

TEST_F(LwControl, RequestForAVariableWithoutWritePointStaysPending)
{
    load(file());
    lw.postControl(10, "5");  // a read-only point
    for (int t = 0; t < 5; ++t)
        lw.tick();
    EXPECT_EQ(lw.controlFlag(), 1);
    EXPECT_TRUE(waitUntil([&] { return device.frames.size() == 2; }));  // read requests only
    for (const QByteArray& frame : device.frames)
        EXPECT_EQ(frame[7], 3);
}

TEST_F(LwControl, ExitQuitsAtEveryTickWhateverTheFlag)
{
    load(file());
    lw.postControl(-1, "EXIT");
    lw.driver().rtdb->setControlFlag(0, 0);
    lw.tick();
    lw.tick();
    EXPECT_EQ(lw.quitRequests, 2);
    for (const char* text : {"exit", "EXIT "}) {
        lw.postControl(-1, text);
        lw.tick();
    }
    EXPECT_EQ(lw.quitRequests, 2);
}

}  // namespace
