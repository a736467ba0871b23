#pragma once
// The driver's own lines in the log: what runs, at start-up, and a status line at every
// statusEvery seconds.
#include <QString>

#include "driver/driver_counters.h"

struct StartupFacts {
    QString program;        // "regbridge", "regbridge-early", "regbridge-lw"
    QString directory;      // configuration directory and name
    QString name;
    int readPoints = 0;
    int writePoints = 0;
    int requests = 0;
    QString devicePorts;    // "device port 502" or "device 10.0.0.5:502"
    int monitorPort = 0;
    int cycTime = 0;        // the timer's interval in ms
};

// "regbridge-lw running: configuration /etc/regbridge/pump1, name pump1; 18 read points and 4
// write points, 4 requests; device 10.0.0.5:502, monitor port 5005; cycTime 1000 ms"
QString startupLine(const StartupFacts& facts);

// "status, last 300 s: requests sent 290, answers accepted 288, answers abandoned 2,
// short blocks 0, control writes sent 1, connections 1" (regbridge-lw: "connection connected").
QString statusLine(qint64 seconds, const DriverCounters& counts, const QString& connections);
