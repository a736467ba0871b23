#pragma once
// The bounded wait for data of the block reads on device connections, on a Qt socket.
#include <QtGlobal>

#include "platform/readable_wait.h"

class QAbstractSocket;

namespace socketwait {

// Returns the bytes that can be read now; when there are none, waits for data up to kAttempts
// times kWaitMs and returns as soon as some arrive (0 when none came). It returns early when the
// socket is not connected or the peer closes. The socket may emit readyRead() (never
// recursively) while it takes in what arrived.
qint64 waitForData(QAbstractSocket& socket);

}  // namespace socketwait
