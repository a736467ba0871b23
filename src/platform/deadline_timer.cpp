#include "platform/deadline_timer.h"

#include "platform/deadline_grid.h"

// The grid is the same on both sides; only the clock and the timer below it are each side's own.

bool DeadlineTimer::start(std::int64_t period)
{
    stop();
    if (period <= 0 || !open())
        return false;
    periodNs = period;
    if (!arm(now() + periodNs)) {
        periodNs = 0;
        return false;
    }
    return true;
}

void DeadlineTimer::stop()
{
    if (periodNs > 0)
        disarm();
    periodNs = 0;
}

std::int64_t DeadlineTimer::acknowledge()
{
    if (periodNs <= 0)
        return -1;
    const std::int64_t at = now();
    const std::int64_t expired = deadlineNs;
    if (at < expired)
        return -1;
    // Arming the next deadline also clears the signalled state: nothing needs to be read.
    arm(deadlinegrid::next(expired, periodNs, at));
    return (deadlineNs - expired) / periodNs - 1;
}
