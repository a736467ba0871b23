#include "driver/log_text.h"

QString startupLine(const StartupFacts& f)
{
    return QStringLiteral("%1 running: configuration %2, name %3; %4 read points and %5 write points, "
                          "%6 requests; %7, monitor port %8; cycTime %9 ms")
        .arg(f.program, f.directory, f.name)
        .arg(f.readPoints)
        .arg(f.writePoints)
        .arg(f.requests)
        .arg(f.devicePorts)
        .arg(f.monitorPort)
        .arg(f.cycTime);
}

QString statusLine(qint64 seconds, const DriverCounters& c, const QString& connections)
{
    return QStringLiteral("status, last %1 s: requests sent %2, answers accepted %3, answers abandoned %4, "
                          "short blocks %5, control writes sent %6, %7")
        .arg(seconds)
        .arg(c.requestsSent)
        .arg(c.answersAccepted)
        .arg(c.answersAbandoned)
        .arg(c.shortBlocks)
        .arg(c.controlWrites)
        .arg(connections);
}
