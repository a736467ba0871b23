#pragma once
// The service manager's notification protocol (systemd, Type=notify): one datagram of
// NAME=VALUE lines to the Unix socket that NOTIFY_SOCKET names ("@" for the abstract namespace).
// Without NOTIFY_SOCKET nothing is sent and nothing changes.
#include <QByteArray>
#include <QElapsedTimer>
#include <QtGlobal>

namespace servicemanager {

// Sends state ("READY=1", "WATCHDOG=1", "STOPPING=1", ...) when NOTIFY_SOCKET is set; true when
// the datagram went out.
bool notify(const QByteArray& state);

// The watchdog interval in microseconds (WATCHDOG_USEC) when the watchdog is meant for this
// process (WATCHDOG_PID absent or ours) and a socket is named; 0 otherwise.
qint64 watchdogIntervalUsec();

}  // namespace servicemanager

// Keeps the service manager's watchdog alive: keepAlive(), called at every poll tick, sends
// WATCHDOG=1 when half the interval has passed since the last one (or none went yet).
class ServiceWatchdog {
public:
    ServiceWatchdog();
    qint64 intervalMs() const { return intervalUsec / 1000; }
    void keepAlive();

private:
    qint64 intervalUsec;
    QElapsedTimer sinceLast;
};
