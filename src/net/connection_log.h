#pragma once
// The story of the device connections in the log, one line per event: on the debug channel what
// is ordinary, on the warning channel what loses a connection or refuses one. Each kind of event
// has its own rate limit (platform/log_limit.h), so that a storm of connections cannot flood the
// log; a failed connection attempt is logged at most once a minute.
#include <QAbstractSocket>
#include <QHostAddress>
#include <QString>

namespace connectionlog {

enum class Event {
    Accepted,          // debug
    ClosedByPeer,      // debug
    ClosedDead,        // warning
    ClosedSilent,      // warning
    RefusedOverLimit,  // warning, once a minute
    RefusedNotAllowed, // warning, once a minute
    Connected,         // debug (regbridge-lw)
    Lost,              // warning (regbridge-lw)
    AttemptFailed,     // warning, once a minute (regbridge-lw)
};

// Writes "line" for the event, or counts it when its kind has reached its limit.
void note(Event event, const QString& line);

// "a.b.c.d:port", "[v6]:port".
QString endpoint(const QHostAddress& address, quint16 port);

// Whether a connection that has just ended with this error was ended by the system for want of
// a sign of life from the peer (the keep-alive probes or the user time-out ran out), as opposed
// to a close or reset by the peer.
bool endedAsDead(QAbstractSocket::SocketError error);

}  // namespace connectionlog
