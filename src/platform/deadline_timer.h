#pragma once
// A timer on absolute deadlines of the monotonic clock, with nanosecond resolution and no drift:
// a timerfd armed with the absolute time of each deadline (deadline_grid.h). The descriptor
// becomes readable when a deadline has passed and stays so until acknowledge().
#include <cstdint>

class DeadlineTimer {
public:
    DeadlineTimer() = default;
    ~DeadlineTimer();
    DeadlineTimer(const DeadlineTimer&) = delete;
    DeadlineTimer& operator=(const DeadlineTimer&) = delete;

    // Starts (or restarts) the grid: the first deadline one period from now. False when the
    // system gives no timer (the reason is in errno).
    bool start(std::int64_t periodNs);
    void stop();
    bool isActive() const { return periodNs > 0; }

    // The descriptor to watch for reading; -1 before the first start.
    int descriptor() const { return fd; }

    // Takes note of a passed deadline and arms the next one on the grid that is not yet past.
    // Returns the number of deadlines that went by unserved (0 when on time); -1, changing
    // nothing, when no deadline has passed (a stale notification) or the timer is stopped.
    std::int64_t acknowledge();

private:
    bool arm(std::int64_t deadlineNs);

    int fd = -1;
    std::int64_t periodNs = 0;
    std::int64_t deadlineNs = 0;
};
