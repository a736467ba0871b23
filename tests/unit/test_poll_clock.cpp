// The poll clock: deadlines on a fixed grid, missed deadlines skipped rather than made up, and
// ticks that never come before their deadline. No test here depends on how fast the machine is:
// lateness only makes ticks later, so the bounds hold on a loaded machine.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <poll.h>
#include <thread>

#include "platform/deadline_grid.h"
#include "platform/deadline_timer.h"
#include "platform/poll_clock.h"
#include "support/event_loop.h"

namespace {

struct GridCase {
    const char* what;
    std::int64_t expired, period, now, next;
};

TEST(DeadlineGrid, NextDeadlineStaysOnTheGridAndSkipsWhatWentBy)
{
    const GridCase cases[] = {
        {"handled at once", 1000, 10, 1000, 1010},
        {"handled late, within the period", 1000, 10, 1007, 1010},
        {"handled exactly at the next deadline", 1000, 10, 1010, 1010},
        {"just after the next deadline: it is skipped", 1000, 10, 1011, 1020},
        {"three deadlines went by", 1000, 10, 1035, 1040},
        {"exactly on a later deadline", 1000, 10, 1040, 1040},
        {"a clock read before the expiry", 1000, 10, 990, 1010},
        {"a period of one second in ns, 2.5 s late", 0, 1000000000, 2500000000, 3000000000},
        {"cycTime of 24 days in ns", 5, 2147483647LL * 1000000, 6, 5 + 2147483647LL * 1000000},
    };
    for (const GridCase& c : cases)
        EXPECT_EQ(deadlinegrid::next(c.expired, c.period, c.now), c.next) << c.what;
}

bool readable(int fd)
{
    pollfd watch{fd, POLLIN, 0};
    return ::poll(&watch, 1, 0) == 1;
}

TEST(DeadlineTimer, DescriptorSignalsAPassedDeadlineUntilAcknowledged)
{
    DeadlineTimer timer;
    EXPECT_EQ(timer.acknowledge(), -1) << "not started";
    ASSERT_TRUE(timer.start(20 * 1000000));
    pollfd watch{int(timer.handle()), POLLIN, 0};
    ASSERT_EQ(::poll(&watch, 1, 5000), 1);
    EXPECT_TRUE(readable(int(timer.handle()))) << "stays readable until acknowledged";
    EXPECT_GE(timer.acknowledge(), 0);

    // Blocked for 10.5 periods: the deadlines that went by give one acknowledgement that counts
    // them, and the next deadline is one not yet past.
    ASSERT_TRUE(timer.start(100 * 1000000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    const std::int64_t skipped = timer.acknowledge();
    EXPECT_GE(skipped, 9);
    EXPECT_LE(skipped, 60) << "a deadline was counted more than once";

    timer.stop();
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(timer.acknowledge(), -1) << "stopped";
}

class PollClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        QObject::connect(&clock, &PollClock::tick, [this] { ++ticks; });
    }
    PollClock clock;
    int ticks = 0;
};

TEST_F(PollClockTest, TicksNeverComeBeforeTheirDeadline)
{
    constexpr int kPeriodMs = 50;
    constexpr int kTicks = 20;
    QElapsedTimer elapsed;
    elapsed.start();
    clock.start(kPeriodMs);
    ASSERT_TRUE(clock.isActive());
    ASSERT_TRUE(waitUntil([&] { return ticks >= kTicks; }, 30000));
    // The twentieth deadline lies twenty periods after the start: a timer that fires early or
    // rounds its waits down gets there sooner.
    EXPECT_GE(elapsed.nsecsElapsed(), qint64(kTicks) * kPeriodMs * 1000000);

    clock.stop();
    EXPECT_FALSE(clock.isActive());
    const int atStop = ticks;
    waitUntil([] { return false; }, 3 * kPeriodMs);
    EXPECT_EQ(ticks, atStop) << "a stopped clock ticked";
}

TEST_F(PollClockTest, DeadlinesMissedWhileTheLoopIsBusyGiveOneTickNotABurst)
{
    constexpr int kPeriodMs = 100;
    clock.start(kPeriodMs);
    // The event loop is blocked for ten and a half periods.
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_GE(ticks, 1);
    EXPECT_LE(ticks, 2) << "missed deadlines were made up";
    EXPECT_GE(clock.missedDeadlines(), 8);

    // And the grid goes on: the next ticks come at the following deadlines.
    const int before = ticks;
    ASSERT_TRUE(waitUntil([&] { return ticks >= before + 2; }, 10000));
}

}  // namespace
