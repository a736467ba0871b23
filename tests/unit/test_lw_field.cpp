// regbridge-lw's device connection as a mobile link treats it: a device that vanishes without a
// close is given up within deadAfter, an attempt slower than one tick is let finish, and a device
// that is away is tried once a second at most.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include "net/qsocket_client.h"
#include "support/event_loop.h"
#include "support/lw_harness.h"
#include "support/own_loopback.h"
#include "support/scripted_device.h"
#include "support/warning_capture.h"

namespace {

constexpr int kTickMs = 100;
const QList<LwPoint> kOneEntry = {{RegHolding, TypeWord, 0, 10}};

LwDeviceFile fileFor(quint16 port, int deadAfter)
{
    LwDeviceFile file;
    file.port = port;
    file.cycTime = kTickMs;
    file.deadAfter = deadAfter;
    return file;
}

// Ticks every kTickMs until condition() holds or timeoutMs have passed; returns condition().
bool tickFor(LwHarness& lw, const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < timeoutMs) {
        lw.tick();
        waitUntil(condition, kTickMs);
    }
    return condition();
}

// The device's packets are dropped: the connection is given up within deadAfter, stateVar says
// so at every tick from then on, the attempts that follow are not cut short by the ticks but end
// after deadAfter, and once the link is back the connection is made again.
TEST(LwField, VanishedDeviceIsGivenUpWithinDeadAfter)
{
    RUN_WITH_OWN_LOOPBACK();
    WarningCapture capture;
    ScriptedDevice device;
    device.responder = [](const QByteArray& request) { return readAnswer(request, QByteArray::fromHex("0005")); };
    LwHarness lw;
    lw.load(fileFor(device.port(), 2), kOneEntry);
    ASSERT_TRUE(lw.waitConnected());
    ASSERT_TRUE(tickFor(lw, [&] { return lw.value(10) == 5; }, 5000));

    QString why;
    ASSERT_TRUE(dropPort(device.port(), why)) << qPrintable(why);
    EXPECT_TRUE(tickFor(lw, [&] { return lw.stateVar() == 0.0; }, 2000 + 3000));
    const auto lost = [&] { return capture.warnings().filter("lost: dead").size() == 1; };
    EXPECT_TRUE(lost()) << qPrintable(capture.warnings().join('\n'));

    // The attempt that follows goes unanswered and ends after deadAfter, not at the next tick.
    const QString timedOut = QStringLiteral("connect Failed! Error:2 ");
    QElapsedTimer attempt;
    attempt.start();
    EXPECT_TRUE(tickFor(lw, [&] { return lw.driver().deviceClient->statusText() == timedOut; }, 2000 + 3000));
    EXPECT_GE(attempt.elapsed(), 1000);  // it ran across many ticks
    for (int t = 0; t < 3; ++t) {
        lw.tick();
        EXPECT_EQ(lw.stateVar(), 0.0);
    }

    ASSERT_TRUE(clearFirewall(why)) << qPrintable(why);
    EXPECT_TRUE(tickFor(lw, [&] { return lw.clientConnected(); }, 2000 + 3000));
    EXPECT_TRUE(tickFor(lw, [&] { return lw.stateVar() == 1.0; }, 1000));
}

// Every connection attempt's first SYN is dropped, so each takes the kernel's retry, a second or
// more: many ticks. The attempt is let finish and succeeds.
TEST(LwField, AttemptSlowerThanATickSucceeds)
{
    RUN_WITH_OWN_LOOPBACK();
    ScriptedDevice device;
    QString why;
    ASSERT_TRUE(dropFirstSyn(device.port(), why)) << qPrintable(why);
    LwHarness lw;
    lw.load(fileFor(device.port(), 5), kOneEntry);
    EXPECT_TRUE(tickFor(lw, [&] { return lw.clientConnected(); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return device.connectionsAccepted() >= 1; }));
    EXPECT_EQ(device.connectionsAccepted(), 1);
    lw.tick();
    EXPECT_EQ(lw.stateVar(), 1.0);
}

// A device that takes each connection and closes it at once, ticked every 10 ms for three
// seconds: a new attempt starts a second after the last one at the earliest.
TEST(LwField, AttemptsAtMostOneASecond)
{
    ensureApplication();
    QTcpServer device;
    ASSERT_TRUE(device.listen(QHostAddress::LocalHost, 0));
    int accepted = 0;
    QObject::connect(&device, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = device.nextPendingConnection()) {
            ++accepted;
            s->abort();
            s->deleteLater();
        }
    });
    LwHarness lw;
    LwDeviceFile file = fileFor(device.serverPort(), 2);
    file.cycTime = 10;
    lw.load(file, kOneEntry);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000) {
        lw.tick();
        waitUntil([] { return false; }, 10);
    }
    const qint64 seconds = clock.elapsed() / 1000;
    EXPECT_GE(accepted, 2);
    EXPECT_LE(accepted, seconds + 1) << "over " << clock.elapsed() << " ms";
}

}  // namespace
