#include "platform/poll_clock.h"

#include <QAbstractEventDispatcher>
#include <QTimerEvent>
#include <algorithm>
#include <functional>
#ifdef Q_OS_LINUX
#include "platform/epoll_dispatcher.h"
#endif
#ifdef Q_OS_WIN
#include <QWinEventNotifier>
#else
#include <QSocketNotifier>
#endif
#include <cerrno>
#include <cstring>

namespace {

constexpr std::int64_t kNsPerMs = 1000000;

DeadlineNotifier* watch(std::intptr_t handle, QObject* parent)
{
#ifdef Q_OS_WIN
    return new QWinEventNotifier(reinterpret_cast<Qt::HANDLE>(handle), parent);
#else
    return new QSocketNotifier(qintptr(handle), QSocketNotifier::Read, parent);
#endif
}

// The drivers' own epoll loop keeps its timers on the grid, to the nanosecond: there a timer of
// the loop serves, with no deadline timer to arm at every tick, and the loop calls its handler
// straight.
bool loopKeepsTheGrid(QObject* clock)
{
#ifdef Q_OS_LINUX
    return qobject_cast<EpollEventDispatcher*>(QAbstractEventDispatcher::instance(clock->thread())) != nullptr;
#else
    Q_UNUSED(clock);
    return false;
#endif
}

// There the loop calls `handler` at each timeout of the timer, in place of a timer event.
void callStraight(QObject* clock, int timerId, std::function<void()> handler)
{
#ifdef Q_OS_LINUX
    if (auto* loop = qobject_cast<EpollEventDispatcher*>(QAbstractEventDispatcher::instance(clock->thread())))
        loop->callOnTimeout(timerId, std::move(handler));
#else
    Q_UNUSED(clock);
    Q_UNUSED(timerId);
    Q_UNUSED(handler);
#endif
}

}  // namespace

PollClock::PollClock(QObject* parent) : QObject(parent) {}

void PollClock::start(int periodMs)
{
    stop();
    missed = 0;
    if (!loopKeepsTheGrid(this)) {
        if (timer.start(std::int64_t(periodMs) * kNsPerMs)) {
            if (!notifier) {
                notifier = watch(timer.handle(), this);
                connect(notifier, &DeadlineNotifier::activated, this, &PollClock::deadlinePassed);
            }
            notifier->setEnabled(true);
            return;
        }
        qWarning("No deadline timer (%s): polling on a Qt timer", std::strerror(errno));
    }
    loopPeriodNs = std::int64_t(periodMs) * kNsPerMs;
    lastDeadline = 0;
    sinceStart.start();
    loopTimer = startTimer(periodMs, Qt::PreciseTimer);
    callStraight(this, loopTimer, [this] { gridTimeout(); });
}

void PollClock::stop()
{
    timer.stop();
    if (notifier)
        notifier->setEnabled(false);
    if (loopTimer != 0)
        killTimer(loopTimer);
    loopTimer = 0;
}

bool PollClock::isActive() const { return timer.isActive() || loopTimer != 0; }

void PollClock::deadlinePassed()
{
    const std::int64_t skipped = timer.acknowledge();
    if (skipped < 0)
        return;
    missed += skipped;
    emit tick();
}

void PollClock::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != loopTimer) {
        QObject::timerEvent(event);
        return;
    }
    gridTimeout();
}

// Deadlines are counted from the start: a timeout after the deadline of number n, when the one
// before came after deadline m, leaves n - m - 1 deadlines without a tick.
void PollClock::gridTimeout()
{
    const std::int64_t deadline = sinceStart.nsecsElapsed() / loopPeriodNs;
    missed += std::max<std::int64_t>(0, deadline - lastDeadline - 1);
    lastDeadline = deadline;
    emit tick();
}
