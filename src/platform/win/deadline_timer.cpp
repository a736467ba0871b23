#include "platform/deadline_timer.h"

#include <windows.h>

#include "platform/deadline_grid.h"

namespace {

constexpr std::int64_t kNsPerSecond = 1000000000;
constexpr std::int64_t kNsPerTick = 100;  // the unit of a waitable timer's due time
// CreateWaitableTimerExW flags, by their documented values (high resolution: Windows 10 1803 on).
constexpr DWORD kManualReset = 0x1;
constexpr DWORD kHighResolution = 0x2;

std::int64_t monotonicNow()
{
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return std::int64_t(now.QuadPart / frequency) * kNsPerSecond
           + std::int64_t(now.QuadPart % frequency) * kNsPerSecond / frequency;
}

HANDLE handleOf(std::intptr_t timer) { return reinterpret_cast<HANDLE>(timer); }

}  // namespace

DeadlineTimer::~DeadlineTimer()
{
    if (timer != -1)
        CloseHandle(handleOf(timer));
}

bool DeadlineTimer::start(std::int64_t period)
{
    stop();
    if (period <= 0)
        return false;
    if (timer == -1) {
        // Manual reset: the timer stays signalled until the next deadline is set.
        HANDLE created = CreateWaitableTimerExW(nullptr, nullptr, kManualReset | kHighResolution, TIMER_ALL_ACCESS);
        if (!created)
            created = CreateWaitableTimerExW(nullptr, nullptr, kManualReset, TIMER_ALL_ACCESS);
        if (!created)
            return false;
        timer = reinterpret_cast<std::intptr_t>(created);
    }
    periodNs = period;
    if (!arm(monotonicNow() + periodNs)) {
        periodNs = 0;
        return false;
    }
    return true;
}

void DeadlineTimer::stop()
{
    if (timer != -1 && periodNs > 0)
        CancelWaitableTimer(handleOf(timer));
    periodNs = 0;
}

std::int64_t DeadlineTimer::acknowledge()
{
    if (periodNs <= 0)
        return -1;
    const std::int64_t now = monotonicNow();
    const std::int64_t expired = deadlineNs;
    if (now < expired)
        return -1;
    arm(deadlinegrid::next(expired, periodNs, now));
    return (deadlineNs - expired) / periodNs - 1;
}

// A waitable timer's absolute times follow the wall clock, so the deadline of the monotonic grid
// is set as the time left until it; each deadline is counted from the grid, so nothing adds up.
bool DeadlineTimer::arm(std::int64_t deadline)
{
    deadlineNs = deadline;
    const std::int64_t left = deadline - monotonicNow();
    LARGE_INTEGER due;
    due.QuadPart = -(left > kNsPerTick ? left / kNsPerTick : 1);  // negative: relative
    return SetWaitableTimer(handleOf(timer), &due, 0, nullptr, nullptr, FALSE) != 0;
}
