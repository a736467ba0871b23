/*
 * Keeps a timerfd on CLOCK_MONOTONIC, the clock now() reads, so deadlines for arm() are absolute
 * nanoseconds on that clock; open() must have succeeded first.
 */
#include "platform/deadline_timer.h"

#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

constexpr std::int64_t kNsPerSecond = 1000000000;

}  // namespace

std::int64_t DeadlineTimer::now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * kNsPerSecond + t.tv_nsec;
}

DeadlineTimer::~DeadlineTimer()
{
    if (timer >= 0)
        ::close(int(timer));
}

bool DeadlineTimer::open()
{
    if (timer < 0)
        timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    return timer >= 0;
}

void DeadlineTimer::disarm()
{
    // An all-zero it_value stops a timerfd; the descriptor stays open for the next arm().
    const itimerspec disarmed{};
    timerfd_settime(int(timer), 0, &disarmed, nullptr);
}

bool DeadlineTimer::arm(std::int64_t deadline)
{
    deadlineNs = deadline;
    itimerspec when{};
    when.it_value.tv_sec = time_t(deadline / kNsPerSecond);
    // 2500000000 ns becomes 2 s and 500000000 ns.
    when.it_value.tv_nsec = long(deadline % kNsPerSecond);
    return timerfd_settime(int(timer), TFD_TIMER_ABSTIME, &when, nullptr) == 0;
}
