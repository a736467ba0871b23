// regplan as a program: the plan with its warnings on standard output, the readers' failures and
// bad arguments as exit status 1 with one line on standard error.
#include <gtest/gtest.h>

#include <QProcess>

#include "modbus/type_texts.h"
#include "support/driver_process.h"
#include "support/temp_config.h"

namespace {

// Runs regplan on files made in a temporary directory and checks its exit status and both output
// streams. The function regplan blocks until the tool ends and returns a ToolRun, whose exitCode
// stays -1 after a crash, a failed start or 20 seconds, a value that no test expects. Status 0
// goes with a printed plan, even one with warnings, 1 with files that cannot be used and 2 with
// bad arguments.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ToolRun regplan(const QStringList& arguments)
{
    QProcess process;
    process.start(programPath("regplan"), arguments);
    ToolRun run;
    // Leaves out and err empty, so a failed run shows only as exitCode -1.
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Filled in two steps: one arg() call with three texts replaces %1 to %3, a second puts the
// address in %4. Tests alter a point by replacing quoted text such as "20" with its quotes, which
// cannot match inside "200".
const QString kWritePoint = QStringLiteral("rtype=\"%1\" reg=\"%2\" dtype=\"%3\" id=\"1\" add=\"%4\" index=\"20\" k=\"1\"");

TEST(RegplanProgram, PrintsThePlanAndWarns)
{
    TempConfigDir dir;
    dir.writeDeviceFile("pump1", {{"frameLen", "255"}, {"iPort", "5020"}});
    const QString holding = regText(RegHolding);
    const QString word = dataTypeText(TypeWord);
    // Both points write variable 20, which gives the one warning. Only the "rw" point is read as
    // well, so the plan holds a single request for address 200 and 201 is not asked for.
    dir.writeRegisterMap("pump1", {kWritePoint.arg("rw", holding, word).arg(200),
                                   kWritePoint.arg(writeOnlyText(), holding, word).arg(201)});

    const ToolRun run = regplan({"--build", "lw", dir.filePath("pump1.xml")});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_TRUE(run.out.contains("request 0  unit 1  function 3 (holding registers)  start 200  quantity 1"))
        << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains("\n1 warning\n  write points: variable 20 appears 2 times")) << qPrintable(run.out);
    EXPECT_TRUE(run.err.isEmpty()) << qPrintable(run.err);  // the readers' debug lines are not shown
}

// What the drivers warn about at start-up is among regplan's warnings too, naming the lines.
TEST(RegplanProgram, ReportsThePointsAndSettingsTheDriversWarnAbout)
{
    TempConfigDir dir;
    // 70000 - 65536 = 4464, the port in the expected warning; 12000 is one past the last variable,
    // 11999.
    dir.writeDeviceFile("pump1", {{"frameLen", "255"}, {"iPort", "70000"}, {"stateVar", "12000"}});
    const QString holding = regText(RegHolding);
    const QString word = dataTypeText(TypeWord);
    dir.writeRegisterMap("pump1", {kWritePoint.arg("rw", holding, word).arg(200).replace("\"20\"", "\"ten\""),
                                   kWritePoint.arg("rw", holding, word).arg(201).replace("k=\"1\"", "k=\"nan\""),
                                   kWritePoint.arg("rw", holding, word).arg(70000).replace("\"20\"", "\"21\"")});
    for (const char* build : {"regbridge", "lw"}) {
        SCOPED_TRACE(build);
        const ToolRun run = regplan({"--build", build, dir.filePath("pump1.xml")});
        EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
        for (const char* warning :
             {"iPort 70000 is outside 1-65535: its low 16 bits, port 4464, are used",
              "stateVar 12000 is outside 0-11999",
              "Register map, line 3: index \"ten\" is not a whole number from 0 to 11999: the point is left out",
              "Register map, line 4 (variable 20): k \"nan\" is not a finite number, taken as nan",
              "Register map, line 5: add \"70000\" is outside 0-65535: the point is left out"}) {
            // The line break and two spaces tie the text to an entry of the warning list, so a
            // mention elsewhere in a line does not count.
            EXPECT_TRUE(run.out.contains("\n  " + QString::fromUtf8(warning))) << qPrintable(run.out);
            EXPECT_TRUE(run.err.contains(QString::fromUtf8(warning))) << qPrintable(run.err);  // as the driver says it
        }
        EXPECT_TRUE(run.out.contains("request 0  unit 1  function 3 (holding registers)  start 201  quantity 1"))
            << qPrintable(run.out);
    }
}

TEST(RegplanProgram, UnreadableFilesExitWithOneAndBadArgumentsWithTwo)
{
    TempConfigDir dir;
    dir.writeDeviceFile("pump1", {{"frameLen", "255"}});
    // Given without ".xml", the name still leads to the device file; what is absent is
    // pump1_Reg.xml.
    const ToolRun missingMap = regplan({dir.filePath("pump1")});
    EXPECT_EQ(missingMap.exitCode, 1);
    EXPECT_TRUE(missingMap.err.startsWith("Line 0, column 0: ")) << qPrintable(missingMap.err);
    EXPECT_TRUE(missingMap.out.isEmpty());

    dir.writeFile("pump1.xml", "<?xml version=\"1.0\"?>\n<other/>\n");
    // The argument is the map's name, yet the error names pump1.xml: the device file beside it is
    // read and refused.
    const ToolRun wrongRoot = regplan({dir.filePath("pump1_Reg.xml")});
    EXPECT_EQ(wrongRoot.exitCode, 1);
    EXPECT_EQ(wrongRoot.err, "The file is not a ethernet file\n" + dir.filePath("pump1.xml").toUtf8()
                                 + ": the document element is <other>, expected <pump1> (the file's base name)\n");

    // No argument at all, an unknown build, and an unknown option.
    for (const QStringList& bad : {QStringList{}, QStringList{"--build", "late", "x.xml"}, QStringList{"--frobnicate"}}) {
        const ToolRun run = regplan(bad);
        EXPECT_EQ(run.exitCode, 2) << qPrintable(bad.join(' '));
        // Exactly one line break, so the message is a single line without the usage text.
        EXPECT_TRUE(run.err.startsWith("regplan: ") && run.err.count('\n') == 1) << qPrintable(run.err);
        EXPECT_TRUE(run.err.endsWith("(see regplan --help)\n")) << qPrintable(run.err);
    }
    const ToolRun help = regplan({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("usage: regplan"));
}

}  // namespace
