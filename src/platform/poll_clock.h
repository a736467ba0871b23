#pragma once
// The drivers' poll clock: a tick at every deadline of a fixed grid spaced by the poll period,
// delivered by the event loop: a timer of the drivers' own epoll loop, which keeps the grid,
// or else a DeadlineTimer. Ticks keep time over any run: a late tick does
// not delay the ones after it, and deadlines missed while the loop was busy give one tick, not a
// burst.
#include <QElapsedTimer>
#include <QObject>
#include <cstdint>

#include "platform/deadline_timer.h"

#ifdef Q_OS_WIN
class QWinEventNotifier;
using DeadlineNotifier = QWinEventNotifier;  // the waitable timer is signalled
#else
class QSocketNotifier;
using DeadlineNotifier = QSocketNotifier;  // the timer's descriptor is readable
#endif

class PollClock : public QObject {
    Q_OBJECT
public:
    explicit PollClock(QObject* parent = nullptr);

    // The first tick one period from now. Where neither the loop nor the system keeps the grid
    // a Qt timer takes its place, with a warning.
    void start(int periodMs);
    void stop();
    bool isActive() const;
    // Deadlines that went by without a tick of their own since start().
    std::int64_t missedDeadlines() const { return missed; }

signals:
    void tick();

protected:
    void timerEvent(QTimerEvent* event) override;  // the Qt timer, where no loop calls gridTimeout()

private:
    void deadlinePassed();
    void gridTimeout();  // a timeout of the loop's timer

    DeadlineTimer timer;
    DeadlineNotifier* notifier = nullptr;
    int loopTimer = 0;  // id of the loop's timer while it runs
    QElapsedTimer sinceStart;  // of the loop timer's grid
    std::int64_t loopPeriodNs = 0;
    std::int64_t lastDeadline = 0;  // number of the deadline the last loop tick came after
    std::int64_t missed = 0;
};
