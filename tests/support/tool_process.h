#pragma once
// Running one of the integrators' tools (build/bin/NAME) to its end while the test's own servers
// and devices keep being served by the event loop. Every wait is bounded.
#include <QByteArray>
#include <QStringList>

struct ToolResult {
    bool finished = false;   // false: killed after the time-out
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QList<QByteArray> outLines() const { return out.split('\n').mid(0, out.count('\n')); }
};

ToolResult runTool(const QString& program, const QStringList& arguments, int timeoutMs = 30000);
