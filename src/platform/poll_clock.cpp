#include "platform/poll_clock.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>

namespace {
constexpr std::int64_t kNsPerMs = 1000000;
}

PollClock::PollClock(QObject* parent) : QObject(parent) {}

void PollClock::start(int periodMs)
{
    stop();
    missed = 0;
    if (timer.start(std::int64_t(periodMs) * kNsPerMs)) {
        if (!notifier) {
            notifier = new QSocketNotifier(timer.descriptor(), QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, &PollClock::deadlinePassed);
        }
        notifier->setEnabled(true);
        return;
    }
    qWarning("No deadline timer (%s): polling on a Qt timer", std::strerror(errno));
    if (!fallback) {
        fallback = new QTimer(this);
        fallback->setTimerType(Qt::PreciseTimer);
        connect(fallback, &QTimer::timeout, this, &PollClock::tick);
    }
    fallback->start(periodMs);
}

void PollClock::stop()
{
    timer.stop();
    if (notifier)
        notifier->setEnabled(false);
    if (fallback)
        fallback->stop();
}

bool PollClock::isActive() const { return timer.isActive() || (fallback && fallback->isActive()); }

void PollClock::deadlinePassed()
{
    const std::int64_t skipped = timer.acknowledge();
    if (skipped < 0)
        return;
    missed += skipped;
    emit tick();
}
