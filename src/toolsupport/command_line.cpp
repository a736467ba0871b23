#include "toolsupport/command_line.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cmath>
#include <cstdio>

namespace {

void printWarningsOnly(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}

QString programName()
{
    const QStringList arguments = QCoreApplication::arguments();
    return arguments.isEmpty() ? QCoreApplication::applicationName() : QFileInfo(arguments.first()).fileName();
}

void printError(const QString& line)
{
    std::fputs((line + '\n').toUtf8().constData(), stderr);
    std::fflush(stderr);
}

}  // namespace

void printLine(const QString& line)
{
    std::fputs((line + '\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void printWarning(const QString& message)
{
    printError(programName() + QStringLiteral(": ") + message);
}

int failWith(const QString& message)
{
    printWarning(message);
    return kExitFailure;
}

int usageError(const QString& message)
{
    const QString name = programName();
    printError(name + QStringLiteral(": ") + message + QStringLiteral(" (see ") + name + QStringLiteral(" --help)"));
    return kExitUsage;
}

bool readInteger(const QString& text, qint64 minimum, qint64 maximum, qint64& value)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    if (!ok || v < minimum || v > maximum)
        return false;
    value = v;
    return true;
}

bool readSeconds(const QString& text, double& seconds)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v <= 0)
        return false;
    seconds = v;
    return true;
}

void showOnlyWarnings() { qInstallMessageHandler(printWarningsOnly); }
