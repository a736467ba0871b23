// regplan's view of a configuration: the requests as each build plans them, the answer sizes,
// the warnings about surprising points, and the failures of the two readers.
#include <gtest/gtest.h>

#include <QStringList>

#include "support/temp_config.h"
#include "support/warning_capture.h"
#include "toolsupport/plan_checks.h"
#include "toolsupport/plan_text.h"

namespace {

// The tests change the finished text with replace and remove, so they depend on its exact
// spelling, such as id="1" or the space before k="1". The last two arg calls fill %4 and %5 in
// that order, because arg replaces the lowest number left.
QString point(const QString& reg, const QString& dtype, int add, int index, const QString& rtype = readOnlyText())
{
    return QStringLiteral("rtype=\"%1\" reg=\"%2\" dtype=\"%3\" id=\"1\" add=\"%4\" index=\"%5\" k=\"1\"")
        .arg(rtype, reg, dtype)
        .arg(add)
        .arg(index);
}

const QString kHolding = regText(RegHolding);
const QString kCoils = regText(RegCoils);
const QString kWord = dataTypeText(TypeWord);
const QString kFloat = dataTypeText(TypeFloat);
const QString kDouble = dataTypeText(TypeDouble);
const QString kReadWrite = QStringLiteral("rw");

class PlanReportFile : public ::testing::Test {
protected:
    // Writes both files for pump1, clears the report and reads them back as the given build. A
    // false result means that reading failed; points that are merely left out do not cause it.
    bool read(Build build, const QStringList& points, int frameLen = 255)
    {
        // 5020 is a port inside 1-65535, so it adds no port warning to the ones a case expects.
        dir.writeDeviceFile("pump1", {{"frameLen", QString::number(frameLen)}, {"iPort", "5020"}});
        dir.writeRegisterMap("pump1", points);
        // The table tests call this repeatedly within one fixture, so the requests and warnings of
        // the previous case must not carry over.
        report = PlanReport();
        return readPlanReport(dir.path(), "pump1", build, report);
    }

    TempConfigDir dir;
    PlanReport report;
    WarningCapture capture;  // the readers' own warnings stay out of the test output
};

TEST(PlanReport, AnswerSizes)
{
    // The sizes are nine bytes plus the data: two bytes a register, or the bits rounded up to
    // whole bytes. So 17 registers give 9 + 34 = 43, 8 coils still give 10 and 9 inputs give 11.
    // The largest requests, 125 registers and 2000 bits, both come to 9 + 250 = 259.
    const struct {
        RegCode reg;
        qint32 quantity;
        qint64 bytes;
    } cases[] = {{RegHolding, 17, 43}, {RegInput, 125, 259}, {RegCoils, 1, 10},
                 {RegCoils, 8, 10},    {RegDiscreteInputs, 9, 11}, {RegCoils, 2000, 259}};
    for (const auto& c : cases)
        EXPECT_EQ(answerSize(c.reg, c.quantity), c.bytes) << c.reg << " " << c.quantity;
}

TEST_F(PlanReportFile, RequestsCarryWireAddressesOfEachBuild)
{
    // The gap of three registers makes the two address schemes differ in offset and quantity,
    // while the wire addresses must agree.
    const QStringList points = {point(kHolding, kWord, 100, 1), point(kHolding, kWord, 103, 2)};
    ASSERT_TRUE(read(Build::Regbridge, points));
    ASSERT_EQ(report.requests.size(), 1);
    const PlannedRequest& doubled = report.requests[0];
    EXPECT_EQ(doubled.start, 100);
    // In doubled addresses the second word lies at 206 - 200 = 6, and its own step makes the
    // quantity 7. The report still gives the start as 100, and addressOf turns the offset 6 back
    // into 103.
    EXPECT_EQ(doubled.quantity, 7);
    EXPECT_EQ(doubled.addressOf(doubled.slotList[1]), 103);

    ASSERT_TRUE(read(Build::Lw, points));
    ASSERT_EQ(report.requests.size(), 1);
    const PlannedRequest& plain = report.requests[0];
    EXPECT_EQ(plain.start, 100);
    // Plain addresses put the second word at offset 3, so four registers are asked for.
    EXPECT_EQ(plain.quantity, 4);
    EXPECT_EQ(plain.slotList[1].offset, 3);
    EXPECT_EQ(plain.addressOf(plain.slotList[1]), 103);
}

TEST_F(PlanReportFile, EachSurpriseIsWarnedAbout)
{
    // Several rows come in pairs on either side of a limit: words at 0 and 125 need 126 registers
    // and are warned about, words at 0 and 124 need exactly 125 and are not. Likewise a missing k
    // is reported for a register point but not for a coil.
    const struct {
        const char* name;
        Build build;
        QStringList points;
        // The quantity rows use 1000 so that both points fall into one request. With a short frame
        // they would be split into two small requests and the limit would not be reached.
        int frameLen;
        // Only a part of the expected warning, matched as a substring; a text may therefore stop
        // in the middle of a sentence.
        const char* warning;  // nullptr: no warning at all
    } cases[] = {
        {"unknown register type", Build::Regbridge, {point("XX", kWord, 5, 7)}, 255,
         "variable 7 (unit 1, add 5): register type \"XX\" is unknown"},
        {"unknown data type in regbridge", Build::Regbridge, {point(kHolding, "Float", 5, 7)}, 255,
         "data type \"Float\" is unknown: regbridge plans it as one register and stores nothing"},
        {"lw-only data type in regbridge-early", Build::Early, {point(kHolding, kDouble, 5, 7)}, 255,
         "is known only to regbridge-lw: regbridge-early plans it as one register"},
        {"lw-only data type in regbridge-lw", Build::Lw, {point(kHolding, kDouble, 5, 7)}, 255, nullptr},
        {"unknown data type in regbridge-lw", Build::Lw, {point(kHolding, "Float", 5, 7)}, 255,
         "is unknown: regbridge-lw plans and decodes it as"},
        // Every request asks for all the registers of its values: nothing is cut short.
        {"double followed by a word", Build::Lw, {point(kHolding, kDouble, 100, 7), point(kHolding, kWord, 101, 8)},
         255, nullptr},
        {"float at the end of a regbridge request", Build::Regbridge, {point(kHolding, kFloat, 100, 7)}, 255,
         nullptr},
        {"too many registers", Build::Lw, {point(kHolding, kWord, 0, 1), point(kHolding, kWord, 125, 2)}, 1000,
         "request 0 (unit 1, function 3, start 0): quantity 126 is more than the 125 registers"},
        {"125 registers are fine", Build::Lw, {point(kHolding, kWord, 0, 1), point(kHolding, kWord, 124, 2)}, 1000,
         nullptr},
        {"too many coils", Build::Lw, {point(kCoils, kWord, 0, 1), point(kCoils, kWord, 2000, 2)}, 1000,
         "quantity 2001 is more than the 2000 bits"},
        {"duplicate write index", Build::Regbridge,
         {point(kHolding, kWord, 200, 20, writeOnlyText()), point(kHolding, kWord, 201, 20, kReadWrite)}, 255,
         "variable 20 appears 2 times (unit 1 add 200, unit 1 add 201): only the first, unit 1 add 200, is written"},
        // Points the reader left out or took with doubtful values, once each, naming their lines.
        {"index above the store", Build::Regbridge, {point(kHolding, kWord, 5, 12000, kReadWrite)}, 255,
         "Register map, line 3: index \"12000\" is not a whole number from 0 to 11999: the point is left out"},
        {"index that is no number", Build::Early, {point(kHolding, kWord, 5, 7).replace("\"7\"", "\"ten\"")}, 255,
         "Register map, line 3: index \"ten\" is not a whole number"},
        {"add beyond 16 bits", Build::Lw, {point(kHolding, kWord, 70000, 7)}, 255,
         "Register map, line 3: add \"70000\" is outside 0-65535: the point is left out"},
        {"unit beyond 8 bits", Build::Regbridge, {point(kHolding, kWord, 5, 7).replace("id=\"1\"", "id=\"300\"")},
         255, "Register map, line 3: id \"300\" is outside 0-255: the point is left out"},
        {"k that is no finite number", Build::Lw, {point(kHolding, kWord, 5, 7).replace("k=\"1\"", "k=\"inf\"")}, 255,
         "Register map, line 3 (variable 7): k \"inf\" is not a finite number, taken as inf"},
        {"max that is no number", Build::Regbridge, {point(kHolding, kWord, 5, 7) + " max=\"abc\""}, 255,
         "Register map, line 3 (variable 7): max \"abc\" is not a number, taken as the limit 0"},
        {"register point without k", Build::Lw, {point(kHolding, kWord, 5, 7).remove(" k=\"1\"")}, 255,
         "variable 7 (unit 1, add 5): k is 0 (no k attribute?): every value stored for it is its zero, 0"},
        {"coil without k", Build::Lw, {point(kCoils, kWord, 5, 7).remove(" k=\"1\"")}, 255, nullptr},
        {"negative index", Build::Lw, {point(kCoils, kWord, 5, -1)}, 255, "index \"-1\" is not a whole number"},
        {"write that regbridge-lw cannot send", Build::Lw,
         {point(regText(RegInput), kWord, 5, 9, writeOnlyText())}, 255,
         "write to variable 9 (unit 1, add 5): register type \"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reading succeeds even where the only point is left out; such a case shows in the
        // warnings alone.
        ASSERT_TRUE(read(c.build, c.points, c.frameLen));
        const QStringList warnings = planWarnings(report);
        if (!c.warning) {
            EXPECT_TRUE(warnings.isEmpty()) << qPrintable(warnings.join('\n'));
            continue;
        }
        // Exactly one warning is required, so a row also fails when its configuration brings up a
        // second, unrelated one. The assertion also guards the index 0 below.
        ASSERT_EQ(warnings.size(), 1) << qPrintable(warnings.join('\n'));
        EXPECT_TRUE(warnings[0].contains(QString::fromUtf8(c.warning))) << qPrintable(warnings[0]);
    }
}

TEST_F(PlanReportFile, ExampleConfigurationsAsTheirBuildsReadThem)
{
    // REGBRIDGE_SOURCE_DIR must be defined by the build as a string literal, since it is joined to
    // "/examples" at compile time. The test reads the files in the source tree, so editing the
    // examples can change the results expected here.
    const QString examples = QStringLiteral(REGBRIDGE_SOURCE_DIR "/examples");
    ASSERT_TRUE(readPlanReport(examples, "regbridge", Build::Regbridge, report));
    EXPECT_EQ(report.requests.size(), 4);
    const QStringList warnings = planWarnings(report);
    EXPECT_TRUE(warnings.isEmpty()) << qPrintable(warnings.join('\n'));
    const QString text = formatPlan(report, warnings);
    // The answer size follows from the quantity: 9 + 2 * 17 = 43 bytes.
    EXPECT_TRUE(text.contains("unit 1  function 3 (holding registers)  start 100  quantity 17  answer 43 bytes"))
        << qPrintable(text);
    EXPECT_TRUE(text.contains("no warnings\n"));

    // The same report object is used for the second example and must start empty.
    report = PlanReport();
    ASSERT_TRUE(readPlanReport(examples + "/lw", "regbridge", Build::Lw, report));
    EXPECT_TRUE(planWarnings(report).isEmpty()) << qPrintable(planWarnings(report).join('\n'));
}

// How often the log gets a status line: the default, a value of the file, off.
TEST_F(PlanReportFile, StatusLinesInForce)
{
    const struct {
        QList<QPair<QString, QString>> settings;
        const char* line;
    } cases[] = {
        {{}, "log: a status line every 300 s"},
        {{{"statusEvery", "60"}}, "log: a status line every 60 s"},
        {{{"statusEvery", "0"}}, "log: no status lines (statusEvery 0)"},
    };
    for (const auto& c : cases) {
        // The case's settings are appended to frameLen, and the files of the case before are
        // replaced under the same name.
        dir.writeDeviceFile("pump1", QList<QPair<QString, QString>>{{"frameLen", "255"}} + c.settings);
        dir.writeRegisterMap("pump1", {point(kHolding, kWord, 100, 1)});
        report = PlanReport();
        ASSERT_TRUE(readPlanReport(dir.path(), "pump1", Build::Regbridge, report));
        const QString text = formatPlan(report, planWarnings(report));
        // The line break is part of the match, so a line that continues after the expected text
        // fails.
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.line) + "\n")) << qPrintable(text);
    }
}

// The connection settings in force, defaults included, for each build.
TEST_F(PlanReportFile, ConnectionSettingsInForce)
{
    const struct {
        Build build;
        QList<QPair<QString, QString>> settings;
        const char* line;
    } cases[] = {
        {Build::Regbridge, {},
         "connections: dead after 10 s without a sign of life; a silent head closed after 30 s while others "
         "wait; devices from any address, 1000 at most; monitor on every address"},
        {Build::Early, {{"deadAfter", "0"}, {"silentAfter", "0"}, {"deviceAllow", "127.0.0.2 10.0.0.0/8"},
                        {"monitorAddress", "127.0.0.3"}},
         "connections: deadAfter 0: off; silentAfter 0: off; devices from 127.0.0.2/32 10.0.0.0/8, 1000 at "
         "most; monitor on 127.0.0.3"},
        {Build::Lw, {{"deadAfter", "4"}},
         "connections: dead after 4 s without a sign of life; an attempt ends after 4 s at the latest, one a "
         "second at most; monitor on every address"},
        {Build::Lw, {{"deadAfter", "0"}},
         "connections: deadAfter 0: off; an attempt ends after 10 s at the latest, one a second at most; "
         "monitor on every address"},
    };
    for (const auto& c : cases) {
        dir.writeDeviceFile("pump1", QList<QPair<QString, QString>>{{"frameLen", "255"}} + c.settings);
        dir.writeRegisterMap("pump1", {point(kHolding, kWord, 100, 1)});
        report = PlanReport();
        ASSERT_TRUE(readPlanReport(dir.path(), "pump1", c.build, report));
        const QString text = formatPlan(report, planWarnings(report));
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.line) + "\n")) << qPrintable(text);
    }
    dir.writeDeviceFile("pump1", {{"frameLen", "255"}, {"deviceAllow", "127.0.0.2"}});
    ASSERT_TRUE(readPlanReport(dir.path(), "pump1", Build::Lw, report));
    // On a list, contains compares whole entries, so the warning must match in full, not just in
    // part as in the table above.
    EXPECT_TRUE(planWarnings(report).contains("deviceAllow has no effect in regbridge-lw, which connects out to its device"));
}

// Ports and the state variable outside their range, as the drivers warn about them.
TEST_F(PlanReportFile, SettingsOutsideTheirRangeAreReported)
{
    for (Build build : {Build::Regbridge, Build::Lw}) {
        // The reported ports are what remains of the low 16 bits: 70000 - 65536 = 4464 for iPort.
        // The monitor port lies 5002 above rmtPort, so 61000 gives 66002, and 66002 - 65536 = 466.
        // stateVar 12000 is the first number past the store's last variable, 11999.
        dir.writeDeviceFile("pump1", {{"frameLen", "255"}, {"iPort", "70000"}, {"rmtPort", "61000"},
                                      {"stateVar", "12000"}});
        dir.writeRegisterMap("pump1", {point(kHolding, kWord, 100, 1)});
        report = PlanReport();
        ASSERT_TRUE(readPlanReport(dir.path(), "pump1", build, report));
        // Comparing the whole list fixes the order of the warnings and rules out further ones, for
        // both builds alike.
        EXPECT_EQ(planWarnings(report),
                  (QStringList{"iPort 70000 is outside 1-65535: its low 16 bits, port 4464, are used",
                               "rmtPort 61000 gives the monitor port 66002, outside 1-65535: its low 16 bits, port "
                               "466, are used",
                               "stateVar 12000 is outside 0-11999: the store has no such variable, the connection "
                               "state is written nowhere"}));
    }
}

TEST_F(PlanReportFile, ReaderFailuresGiveTheDriversWarnings)
{
    // Nothing has been written to the directory yet, so the device file is missing and the read
    // fails there with two warnings.
    EXPECT_FALSE(readPlanReport(dir.path(), "pump1", Build::Regbridge, report));
    ASSERT_EQ(capture.warnings().size(), 2);
    EXPECT_TRUE(capture.warnings()[0].startsWith("Line 0, column 0: ")) << qPrintable(capture.warnings()[0]);
    // The text after the last colon gives the reason for the failure and is left out of the
    // comparison.
    EXPECT_TRUE(capture.warnings()[1].startsWith(dir.filePath("pump1.xml") + ": cannot be opened: "))
        << qPrintable(capture.warnings()[1]);

    dir.writeDeviceFile("pump1", {{"frameLen", "255"}});
    dir.writeRegisterMap("pump1", {});
    // Puts a well-formed document with the wrong root element in place of the map. The device file
    // stays valid, so the failure comes from the register map.
    dir.writeFile("pump1_Reg.xml", "<?xml version=\"1.0\"?>\n<Pump1/>\n");
    for (Build build : {Build::Regbridge, Build::Lw}) {
        EXPECT_FALSE(readPlanReport(dir.path(), "pump1", build, report));
        // The capture keeps the warnings of the whole test, including the two from the missing
        // file. The newest ones are therefore looked up from the end of the list.
        const QStringList warnings = capture.warnings();
        ASSERT_GE(warnings.size(), 2);
        EXPECT_EQ(warnings[warnings.size() - 2], "The file is not a runconfig file");
        EXPECT_TRUE(warnings.last().startsWith(dir.filePath("pump1_Reg.xml") + ": the document element is <Pump1>"))
            << qPrintable(warnings.last());
    }
}

}  // namespace
