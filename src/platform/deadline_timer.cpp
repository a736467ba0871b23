#include "platform/deadline_timer.h"

#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

#include "platform/deadline_grid.h"

namespace {

constexpr std::int64_t kNsPerSecond = 1000000000;

std::int64_t monotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

}  // namespace

DeadlineTimer::~DeadlineTimer()
{
    if (timer >= 0)
        ::close(int(timer));
}

bool DeadlineTimer::start(std::int64_t period)
{
    stop();
    if (period <= 0)
        return false;
    if (timer < 0)
        timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timer < 0)
        return false;
    periodNs = period;
    if (!arm(monotonicNow() + periodNs)) {
        periodNs = 0;
        return false;
    }
    return true;
}

void DeadlineTimer::stop()
{
    if (timer >= 0 && periodNs > 0) {
        const itimerspec disarmed{};
        timerfd_settime(int(timer), 0, &disarmed, nullptr);
    }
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
    // Re-arming also clears the descriptor's count of expirations: no read is needed.
    arm(deadlinegrid::next(expired, periodNs, now));
    return (deadlineNs - expired) / periodNs - 1;
}

bool DeadlineTimer::arm(std::int64_t deadline)
{
    deadlineNs = deadline;
    itimerspec when{};
    when.it_value.tv_sec = time_t(deadline / kNsPerSecond);
    when.it_value.tv_nsec = long(deadline % kNsPerSecond);
    return timerfd_settime(int(timer), TFD_TIMER_ABSTIME, &when, nullptr) == 0;
}
