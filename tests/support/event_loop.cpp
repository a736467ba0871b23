#include "support/event_loop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "platform/epoll_dispatcher.h"

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "regbridge-test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance())
        return;
    // REGBRIDGE_TEST_LOOP=epoll: the application runs on the drivers' own epoll loop, as a
    // driver without a window system does.
    if (qgetenv("REGBRIDGE_TEST_LOOP") == "epoll") {
        auto dispatcher = EpollEventDispatcher::create();
        if (!dispatcher) {
            std::perror("no epoll loop");
            std::exit(1);
        }
        QCoreApplication::setEventDispatcher(dispatcher.release());
    }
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
