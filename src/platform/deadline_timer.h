#pragma once
// A timer on absolute deadlines of the monotonic clock, with no drift: each deadline of the grid
// (deadline_grid.h) is armed as it comes, on Linux as the absolute time of a timerfd
// (nanoseconds), on Windows as a waitable timer (high resolution where the system has it). The
// handle is signalled (the descriptor readable) when a deadline has passed, and stays so until
// acknowledge(). Plain C++: both sides build it without Qt.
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

    // What to watch: a descriptor to read on Linux, a waitable HANDLE on Windows; -1 before the
    // first start.
    std::intptr_t handle() const { return timer; }

    // Takes note of a passed deadline and arms the next one on the grid that is not yet past.
    // Returns the number of deadlines that went by unserved (0 when on time); -1, changing
    // nothing, when no deadline has passed (a stale notification) or the timer is stopped.
    std::int64_t acknowledge();

private:
    // Each side's own part (deadline_timer_posix.cpp, win/deadline_timer.cpp): the clock in
    // nanoseconds, creating the timer once, arming it for one deadline and disarming it.
    static std::int64_t now();
    bool open();
    bool arm(std::int64_t deadlineNs);
    void disarm();

    std::intptr_t timer = -1;
    std::int64_t periodNs = 0;
    std::int64_t deadlineNs = 0;
};
