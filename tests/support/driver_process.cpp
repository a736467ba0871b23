#include "support/driver_process.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>

QString programPath(const QString& program)
{
    return QStringLiteral(REGBRIDGE_BIN_DIR) + QLatin1Char('/') + program;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool portListens(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    const bool ok = probe.waitForConnected(500);
    probe.abort();
    return ok;
}

DriverProcess::DriverProcess(const QString& program, const QString& directory, const QString& linkName)
    : linkPath(directory + QLatin1Char('/') + linkName)
{
    ensureApplication();  // QProcess reads the program's output in the event loop
    QFile::link(programPath(program), linkPath);
    process.setWorkingDirectory(directory);
    process.setProgram(linkPath);
}

DriverProcess::DriverProcess(const QString& executable) : linkPath(executable)
{
    ensureApplication();
    process.setWorkingDirectory(QFileInfo(executable).absolutePath());
    process.setProgram(linkPath);
}

void DriverProcess::setEnvironment(const QStringList& set, const QStringList& unset)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : unset)
        environment.remove(name);
    for (const QString& entry : set)
        environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(environment);
}

void DriverProcess::setErrorFile(const QString& path) { process.setStandardErrorFile(path); }

DriverProcess::~DriverProcess()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool DriverProcess::start()
{
    process.start();
    return process.waitForStarted(10000);
}

int DriverProcess::waitForExit(int timeoutMs)
{
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(timeoutMs))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

int DriverProcess::terminate(int timeoutMs) { return stopWithSignal(SIGTERM, timeoutMs); }

int DriverProcess::stopWithSignal(int signalNumber, int timeoutMs)
{
    if (process.state() != QProcess::NotRunning)
        ::kill(pid_t(process.processId()), signalNumber);
    return waitForExit(timeoutMs);
}

bool DriverProcess::running() const { return process.state() == QProcess::Running; }

QByteArray DriverProcess::errorOutput()
{
    stderrText += process.readAllStandardError();
    return stderrText;
}
