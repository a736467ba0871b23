#pragma once
// What the engines count for the status line, from one status line to the next.
#include <QtGlobal>

struct DriverCounters {
    qint64 requestsSent = 0;      // read requests written to a device
    qint64 answersAccepted = 0;   // answers matched to their plan entry
    qint64 answersAbandoned = 0;  // requests whose answer was waited out
    qint64 shortBlocks = 0;       // blocks too short to be an answer
    qint64 controlWrites = 0;     // control write frames sent
};
