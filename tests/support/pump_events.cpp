#include "support/pump_events.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include "support/event_loop.h"

bool pumpUntil(const std::function<bool()>& condition, int timeoutMs)
{
    ensureApplication();
    const QDeadlineTimer deadline(timeoutMs);
    QTimer wake;  // makes the blocking wait for events return at least every millisecond
    wake.start(1);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return condition();
}
