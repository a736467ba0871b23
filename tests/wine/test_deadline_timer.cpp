// The poll clock's deadline timer on Windows: a waitable timer signalled at each deadline of the
// grid until acknowledged, deadlines that went by counted once and skipped. Lateness only makes
// things later, so these bounds hold on a loaded machine.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/deadline_timer.h"

namespace {

HANDLE handleOf(const DeadlineTimer& timer) { return reinterpret_cast<HANDLE>(timer.handle()); }

TEST(WindowsDeadlineTimer, SignalledAtTheDeadlineUntilAcknowledged)
{
    DeadlineTimer timer;
    EXPECT_EQ(timer.acknowledge(), -1) << "not started";
    ASSERT_TRUE(timer.start(20 * 1000000LL));
    const ULONGLONG start = GetTickCount64();
    ASSERT_EQ(WaitForSingleObject(handleOf(timer), 5000), WAIT_OBJECT_0);
    EXPECT_GE(GetTickCount64() - start + 16, 20u) << "signalled before its deadline";
    EXPECT_EQ(WaitForSingleObject(handleOf(timer), 0), WAIT_OBJECT_0) << "stays signalled until acknowledged";
    EXPECT_GE(timer.acknowledge(), 0);
    ASSERT_EQ(WaitForSingleObject(handleOf(timer), 5000), WAIT_OBJECT_0) << "the next deadline comes";
}

TEST(WindowsDeadlineTimer, DeadlinesThatWentByAreCountedOnceAndSkipped)
{
    DeadlineTimer timer;
    ASSERT_TRUE(timer.start(100 * 1000000LL));
    Sleep(1050);  // ten and a half periods
    const std::int64_t skipped = timer.acknowledge();
    EXPECT_GE(skipped, 9);
    EXPECT_LE(skipped, 60) << "a deadline was counted more than once";
    timer.stop();
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(timer.acknowledge(), -1) << "stopped";
}

}  // namespace
