#include "platform/poll_clock.h"

#include <QTimer>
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

}  // namespace

PollClock::PollClock(QObject* parent) : QObject(parent) {}

void PollClock::start(int periodMs)
{
    stop();
    missed = 0;
    if (timer.start(std::int64_t(periodMs) * kNsPerMs)) {
        if (!notifier) {
            notifier = watch(timer.handle(), this);
            connect(notifier, &DeadlineNotifier::activated, this, &PollClock::deadlinePassed);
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
