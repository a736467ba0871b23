#pragma once
// What a running program has open, read from /proc: found by its argument vector's first element.
#include <QList>
#include <QString>

// The process id of the running program whose argv[0] is exactly argv0; -1 when there is none.
qint64 processWithArgv0(const QString& argv0);

// The TCP ports (IPv4 and IPv6) on which process pid listens, ascending.
QList<quint16> listeningPorts(qint64 pid);
