#include "platform/deadline_timer.h"

#include <windows.h>

namespace {

constexpr std::int64_t kNsPerSecond = 1000000000;
constexpr std::int64_t kNsPerTick = 100;  // the unit of a waitable timer's due time
// CreateWaitableTimerExW flags, by their documented values (high resolution: Windows 10 1803 on).
constexpr DWORD kManualReset = 0x1;
constexpr DWORD kHighResolution = 0x2;

HANDLE handleOf(std::intptr_t timer) { return reinterpret_cast<HANDLE>(timer); }

}  // namespace

std::int64_t DeadlineTimer::now()
{
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return std::int64_t(count.QuadPart / frequency) * kNsPerSecond
           + std::int64_t(count.QuadPart % frequency) * kNsPerSecond / frequency;
}

DeadlineTimer::~DeadlineTimer()
{
    if (timer != -1)
        CloseHandle(handleOf(timer));
}

bool DeadlineTimer::open()
{
    if (timer == -1) {
        // Manual reset: the timer stays signalled until the next deadline is set.
        HANDLE created = CreateWaitableTimerExW(nullptr, nullptr, kManualReset | kHighResolution, TIMER_ALL_ACCESS);
        if (!created)
            created = CreateWaitableTimerExW(nullptr, nullptr, kManualReset, TIMER_ALL_ACCESS);
        if (!created)
            return false;
        timer = reinterpret_cast<std::intptr_t>(created);
    }
    return true;
}

void DeadlineTimer::disarm() { CancelWaitableTimer(handleOf(timer)); }

// A waitable timer's absolute times follow the wall clock, so the deadline of the monotonic grid
// is set as the time left until it; each deadline is counted from the grid, so nothing adds up.
bool DeadlineTimer::arm(std::int64_t deadline)
{
    deadlineNs = deadline;
    const std::int64_t left = deadline - now();
    LARGE_INTEGER due;
    due.QuadPart = -(left > kNsPerTick ? left / kNsPerTick : 1);  // negative: relative
    return SetWaitableTimer(handleOf(timer), &due, 0, nullptr, nullptr, FALSE) != 0;
}
