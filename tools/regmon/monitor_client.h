#pragma once
// The client side of a driver's monitor channel: connects, cuts the stream into records and
// prints one line per record, reconnecting when the driver goes away.
#include <QString>

struct MonitorOptions {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0;
    bool raw = false;       // hex only, no Modbus reading
    qint64 count = 0;       // stop after this many frame records (greetings not counted), 0 = no end
    double seconds = 0;     // stop after this long, 0 = no end
};

// Returns the exit status: 0 when a bound was reached, kExitFailure when the first connection
// failed (after the message).
int runMonitor(const MonitorOptions& options);
