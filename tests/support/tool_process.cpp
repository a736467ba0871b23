/*
 * Runs a tool while the event loop keeps turning, so that servers and devices in the test's own
 * thread can answer it, then gathers its exit code and output.
 */
#include "support/tool_process.h"

#include <QProcess>

#include "support/driver_process.h"
#include "support/event_loop.h"

ToolResult runTool(const QString& program, const QStringList& arguments, int timeoutMs)
{
    ensureApplication();
    QProcess process;
    process.start(programPath(program), arguments);
    ToolResult result;
    // The result keeps its defaults here: not finished, exit code -1.
    if (!process.waitForStarted(10000))
        return result;
    result.finished = waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}
