#pragma once
// The bounded wait for data of the block reads on device connections.
#include <QtGlobal>

class QAbstractSocket;

namespace socketwait {

constexpr int kAttempts = 7;
constexpr int kWaitMs = 30;

// Returns the bytes that can be read now; when there are none, waits for data up to kAttempts
// times kWaitMs and returns as soon as some arrive (0 when none came). It returns early when the
// socket is not connected. While it waits the socket may emit readyRead() (never recursively).
qint64 waitForData(QAbstractSocket& socket);

}  // namespace socketwait
