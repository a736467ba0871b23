// Control requests from the store's mailbox: the exit command, write frames on the wire, and
// when a request stays pending or is consumed.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include "support/engine_harness.h"
#include "support/event_loop.h"
#include "support/warning_capture.h"

namespace {

class Control : public ::testing::Test {
protected:
    void post(int index, const QString& text, int flag = 1)
    {
        engine.store().setControlRequest(0, index, text);
        engine.store().setControlFlag(0, flag);
    }

    EngineHarness engine;
};

TEST_F(Control, OnlyTheExactWordExitStops)
{
    struct Case {
        const char* text;
        int flag;
        bool quits;
    };
    const Case cases[] = {
        {"EXIT", 0, true}, {"EXIT", 1, true}, {"exit", 0, false}, {"EXIT ", 0, false}, {" EXIT", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" flag " << c.flag);
        EngineHarness h;
        h.store().setControlRequest(0, 3, c.text);
        h.store().setControlFlag(0, c.flag);
        h.driver.runCycle();  // no connection: the service runs once
        EXPECT_EQ(h.quitCalls, c.quits ? 1 : 0);
        EXPECT_EQ(h.store().controlFlag(0), c.flag);
    }
}

TEST_F(Control, WriteFramesOnTheWire)
{
    struct Case {
        const char* name;
        RegisterPoint point;
        const char* text;
        const char* frameHex;
    };
    const Case cases[] = {
        {"holding registers", writePointOf(RegHolding, 40, 9, 2), "100 -1", "00000000000602260028000204" "0064FFFF"},
        {"coil", writePointOf(RegCoils, 5, 9, 1), "1", "000000000006010600050001"},
        {"input register takes the first value", writePointOf(RegInput, 300, 9, 260), "7 8", "000000000006040601 2C0007"},
        {"ends of the range, negative as 16-bit two's complement", writePointOf(RegHolding, 1, 9), "-32768 65535",
         "00000000000601260001000204" "8000FFFF"},
        {"empty pieces dropped", writePointOf(RegHolding, 1, 9), "7  8 ", "00000000000601260001000204" "00070008"},
        {"discrete input takes the first value", writePointOf(RegDiscreteInputs, 2, 9), "+1", "000000000006010600020001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness h;
        const int device = h.connectDevice();
        h.driver.points.writePoints << writePointOf(RegHolding, 99, 8) << c.point;
        h.store().setControlRequest(0, 9, c.text);
        h.store().setControlFlag(0, 1);
        h.driver.runCycle();
        const QByteArray expected = QByteArray::fromHex(QByteArray(c.frameHex).replace(' ', ""));
        EXPECT_EQ(h.take(device, expected.size()).toHex(), expected.toHex());
        EXPECT_EQ(h.store().controlFlag(0), 0);
        ASSERT_EQ(h.monitor.size(), 1u);
        EXPECT_EQ(h.lastCopy(MonitorRecord::Sent).toHex(), expected.toHex());
        // Index and text stay as the host left them.
        EXPECT_EQ(h.store().controlIndex(0), 9);
        EXPECT_EQ(h.store().controlText(0), c.text);
    }
}

// A text with a piece that is not an integer from -32768 to 65535 writes nothing, not even on a
// live connection: it is consumed with one warning that names the variable, the text and the piece.
// The next good request is the first frame the device sees.
TEST_F(Control, TextWithAPieceThatIsNoControlValueWritesNothing)
{
    struct Case {
        const char* text;
        const char* piece;
    };
    const Case cases[] = {
        {"abc", "abc"},   {"12abc", "12abc"}, {"nan", "nan"},     {"on", "on"},       {"12.5", "12.5"},
        {"1e308", "1e308"}, {"70000", "70000"}, {"65536", "65536"}, {"-32769", "-32769"}, {"5 x 6", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EngineHarness h;
        const int device = h.connectDevice();
        h.driver.points.writePoints << writePointOf(RegHolding, 40, 9, 2);
        WarningCapture warnings;
        h.store().setControlRequest(0, 9, c.text);
        h.store().setControlFlag(0, 1);
        h.driver.runCycle();
        EXPECT_EQ(h.store().controlFlag(0), 0);
        EXPECT_TRUE(h.monitor.empty());
        ASSERT_EQ(warnings.warnings().size(), 1) << warnings.warnings().join('\n').toStdString();
        const QString warning = warnings.warnings().first();
        EXPECT_TRUE(warning.contains("variable 9")) << warning.toStdString();
        EXPECT_TRUE(warning.contains(QStringLiteral("\"%1\"").arg(c.text))) << warning.toStdString();
        EXPECT_TRUE(warning.contains(QStringLiteral("\"%1\" is not an integer").arg(c.piece))) << warning.toStdString();

        h.store().setControlRequest(0, 9, "3");
        h.store().setControlFlag(0, 1);
        h.driver.runCycle();
        EXPECT_EQ(h.take(device, 15).toHex(), QByteArray("000000000006022600280001020003"));
    }
}

TEST_F(Control, FirstWritePointOfTheIndexInFileOrderIsWritten)
{
    const int device = engine.connectDevice();
    engine.driver.points.writePoints << writePointOf(RegCoils, 1, 4) << writePointOf(RegCoils, 2, 5)
                                     << writePointOf(RegCoils, 3, 5);
    post(5, "1");
    engine.driver.runCycle();
    EXPECT_EQ(engine.take(device, 12).toHex(), QByteArray("000000000006010600020001"));
}

TEST_F(Control, RequestWithoutAWritePointStaysPendingAndSendsNothing)
{
    engine.setPlan(wordPlan(1));
    const int device = engine.connectDevice();
    engine.driver.points.writePoints << writePointOf(RegHolding, 1, 4);
    post(6, "5");
    for (int tick = 0; tick < 4; ++tick)
        engine.driver.runCycle();
    // Only the read request of the first tick went out.
    EXPECT_EQ(engine.take(device, 12), readRequestFrame(0, engine.driver.plan[0]));
    EXPECT_TRUE(engine.arrived(device).isEmpty());
    EXPECT_EQ(engine.store().controlFlag(0), 1);
    EXPECT_EQ(engine.copies(MonitorRecord::Sent), 1);
}

TEST_F(Control, RequestWaitsForAConnectedDevice)
{
    engine.setPlan(wordPlan(1));
    engine.driver.points.writePoints << writePointOf(RegCoils, 5, 4);
    post(4, "1");
    for (int tick = 0; tick < 3; ++tick)
        engine.driver.runCycle();
    EXPECT_EQ(engine.store().controlFlag(0), 1);
    EXPECT_TRUE(engine.monitor.empty());

    // The device connects: the next tick writes on it when the walk visits it, then reads.
    const int device = engine.connectDevice();
    engine.driver.runCycle();
    const QByteArray write = QByteArray::fromHex("000000000006010600050001");
    EXPECT_EQ(engine.take(device, 24).toHex(), (write + readRequestFrame(0, engine.driver.plan[0])).toHex());
    EXPECT_EQ(engine.store().controlFlag(0), 0);
    engine.driver.runCycle();
    EXPECT_TRUE(engine.arrived(device).isEmpty());
}

TEST_F(Control, WriteGoesOutOnTheConnectionInService)
{
    engine.setPlan(wordPlan(1));
    const int first = engine.connectDevice();
    const int second = engine.connectDevice();
    engine.driver.runCycle();  // sends on the first; the walk ends at the second
    ASSERT_EQ(engine.take(first, 12), readRequestFrame(0, engine.driver.plan[0]));
    ASSERT_EQ(engine.driver.currentSocket.data(), engine.socket(second));

    engine.driver.points.writePoints << writePointOf(RegCoils, 5, 4);
    post(4, "0");
    engine.driver.runCycle();
    EXPECT_EQ(engine.take(second, 12).toHex(), QByteArray("000000000006010600050000"));
    EXPECT_TRUE(engine.arrived(first).isEmpty());
    EXPECT_EQ(engine.store().controlFlag(0), 0);
}

TEST_F(Control, TextWithoutValuesIsConsumedWithAWarningAndSendsNothing)
{
    const int device = engine.connectDevice();
    engine.driver.points.writePoints << writePointOf(RegHolding, 1, 4);
    for (const char* text : {"", "   "}) {
        SCOPED_TRACE(testing::Message() << '"' << text << '"');
        WarningCapture warnings;
        post(4, text);
        engine.driver.runCycle();
        EXPECT_EQ(engine.store().controlFlag(0), 0);
        EXPECT_EQ(warnings.warnings().size(), 1) << warnings.warnings().join('\n').toStdString();
        EXPECT_TRUE(engine.arrived(device).isEmpty());
        EXPECT_TRUE(engine.monitor.empty());
    }
}

// A connection the device has reset, before the driver has heard of it: the kernel refuses the
// write frame, so the request is not consumed and no copy shows a frame that never went out; it
// is written on the next connection that takes it.
TEST_F(Control, WriteTheConnectionRefusesStaysPending)
{
    const int reset = engine.connectDevice();
    engine.driver.points.writePoints << writePointOf(RegCoils, 5, 4);
    QTcpSocket& peer = engine.peer(reset);
    const linger abortive{1, 0};
    ASSERT_EQ(::setsockopt(int(peer.socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive), 0);
    peer.abort();  // the device's end goes with a reset
    // The reset has reached the driver's end; no event has been handled, so the connection is
    // still listed and open as far as the driver knows.
    pollfd end{int(engine.socket(reset)->socketDescriptor()), POLLIN, 0};
    ASSERT_EQ(::poll(&end, 1, 5000), 1);
    ASSERT_EQ(engine.socket(reset)->state(), QAbstractSocket::ConnectedState);

    post(4, "1");
    engine.driver.runCycle();
    EXPECT_EQ(engine.store().controlFlag(0), 1);
    EXPECT_TRUE(engine.monitor.empty());

    ASSERT_TRUE(waitUntil([&] { return engine.driver.connections.isEmpty(); }));
    const int next = engine.connectDevice();
    engine.driver.runCycle();
    EXPECT_EQ(engine.take(next, 12).toHex(), QByteArray("000000000006010600050001"));
    EXPECT_EQ(engine.store().controlFlag(0), 0);
    EXPECT_EQ(engine.copies(MonitorRecord::Sent), 1);
}

}  // namespace
