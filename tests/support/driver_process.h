#pragma once
// Starting a real driver program from a temporary directory under a name of the test's choice,
// and the waits that process tests need. Every wait is bounded.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "support/event_loop.h"

// The path of a program in build/bin.
QString programPath(const QString& program);

// A TCP port on 127.0.0.1 that was free a moment ago.
quint16 freePort();

// True when something accepts connections on 127.0.0.1:port.
bool portListens(quint16 port);

class DriverProcess {
public:
    // Links program (build/bin/NAME) into directory under linkName and starts it from there.
    DriverProcess(const QString& program, const QString& directory, const QString& linkName);
    // Starts the executable (or link) at that path as it is, from its own directory.
    explicit DriverProcess(const QString& executable);
    ~DriverProcess();  // kills the program if it still runs

    // The environment the program starts with: the test's own, with these variables set
    // (NAME=VALUE) and those in unset removed.
    void setEnvironment(const QStringList& set, const QStringList& unset = {});
    // Standard error goes to this file instead of errorOutput().
    void setErrorFile(const QString& path);
    bool start();
    // SIGTERM, then waits for the exit; returns the exit code, -1 when it did not end.
    int terminate(int timeoutMs = 10000);
    // The same with another signal.
    int stopWithSignal(int signalNumber, int timeoutMs = 10000);
    // Waits for the program to end by itself; returns the exit code, -1 when it did not.
    int waitForExit(int timeoutMs = 10000);
    bool running() const;
    // Everything the program wrote to standard error so far.
    QByteArray errorOutput();

private:
    QString linkPath;
    QProcess process;
    QByteArray stderrText;
};
