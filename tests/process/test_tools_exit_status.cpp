// The four integrators' tools end alike: 0 when the work was done, 1 when it could not be done
// (no section, no peer, a file that cannot be read), 2 on bad arguments with a pointer to --help.
#include <gtest/gtest.h>

#include "support/driver_process.h"
#include "support/temp_config.h"
#include "support/tool_process.h"

namespace {

// Runs the command-line tools through a table of argument lists and compares each exit code, then
// checks the error text of the failing rows, more strictly for bad arguments than for work that
// could not be done.
TEST(ToolExitStatus, ZeroOnSuccessOneOnFailureTwoOnBadArguments)
{
    TempConfigDir dir;
    dir.writeDeviceFile("pump1", {{"frameLen", "255"}});
    dir.writeRegisterMap("pump1", {});
    // The port number serves only as a changing suffix, to get a section name that is not in use.
    const QString missingSection = QStringLiteral("absent%1").arg(freePort());
    // A free port has no listener, so the connection fails.
    const QString nobody = QStringLiteral("127.0.0.1:%1").arg(freePort());
    const struct {
        const char* tool;
        QStringList arguments;
        int exitCode;
    } cases[] = {
        {"rtdbctl", {"--help"}, 0},
        {"rtdbctl", {"--section", missingSection, "show"}, 1},
        {"rtdbctl", {"frobnicate"}, 2},
        {"rtdbctl", {"get", "12000"}, 2},
        {"regmon", {"--help"}, 0},
        {"regmon", {"--count", "1", nobody}, 1},
        {"regmon", {"--count", "0", "5005"}, 2},
        {"regplan", {"--help"}, 0},
        {"regplan", {dir.filePath("pump1.xml")}, 0},
        {"regplan", {dir.filePath("absent.xml")}, 1},
        {"regplan", {"--build", "late", dir.filePath("pump1.xml")}, 2},
        {"regsim", {"--help"}, 0},
        {"regsim", {"--listen", QString::number(freePort()), "--seconds", "1"}, 0},
        {"regsim", {"--listen", QString::number(freePort()), "--values", dir.filePath("absent.txt")}, 1},
        {"regsim", {"--listen", "5502", "--step", "x"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.tool, c.arguments.join(' ')).toStdString());
        const ToolResult r = runTool(c.tool, c.arguments);
        // Without a finished process the exit code means nothing, so the test stops here.
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.constData();
        if (c.exitCode == 0)
            continue;
        EXPECT_FALSE(r.err.isEmpty());
        // Status 1 needs only some error text; status 2 must be a single line in a fixed frame,
        // such as "rtdbctl: ... (see rtdbctl --help)".
        if (c.exitCode == 2) {
            EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
            EXPECT_TRUE(r.err.startsWith(QByteArray(c.tool) + ": ")) << r.err.constData();
            EXPECT_TRUE(r.err.endsWith(QByteArray("(see ") + c.tool + " --help)\n")) << r.err.constData();
        }
    }
}

}  // namespace
