#pragma once
// The drivers' poll clock: a tick at every deadline of a fixed grid spaced by the poll period
// (DeadlineTimer), delivered by the event loop. Ticks keep time over any run: a late tick does
// not delay the ones after it, and deadlines missed while the loop was busy give one tick, not a
// burst.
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
class QTimer;

class PollClock : public QObject {
    Q_OBJECT
public:
    explicit PollClock(QObject* parent = nullptr);

    // The first tick one period from now. Where the system has no deadline timer a Qt timer
    // takes its place, with a warning.
    void start(int periodMs);
    void stop();
    bool isActive() const;
    // Deadlines that went by without a tick of their own since start().
    std::int64_t missedDeadlines() const { return missed; }

signals:
    void tick();

private:
    void deadlinePassed();

    DeadlineTimer timer;
    DeadlineNotifier* notifier = nullptr;
    QTimer* fallback = nullptr;
    std::int64_t missed = 0;
};
