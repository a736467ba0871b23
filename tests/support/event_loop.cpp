#include "support/event_loop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "regbridge-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    ensureApplication();
    const QDeadlineTimer deadline(timeoutMs);
    QTimer wake;  // makes the blocking wait for events return at least every millisecond
    wake.start(1);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return condition();
}
