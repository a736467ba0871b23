// The device configuration file: keys, conversions, document checks and the monitor greeting.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include "config/device_config.h"
#include "config/ports.h"
#include "toolsupport/plan_text.h"
#include "support/temp_config.h"

namespace {

// Global because a Qt message handler is a plain function and cannot carry a pointer to the
// fixture.
QStringList g_warnings;

// Messages of other types are dropped while this handler is installed.
void captureWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
}

// Gives each test its own directory, a fresh config and an empty warning list, and puts the
// earlier message handler back afterwards. Within one test, config and warnings carry over from
// read to read, so a test that needs defaults or a clean list again must reset them itself.
class DeviceFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_warnings.clear();
        previous = qInstallMessageHandler(captureWarning);
    }
    void TearDown() override { qInstallMessageHandler(previous); }

    // Replaces pump1.xml with the given settings and reads it into the existing config.
    bool read(const QList<QPair<QString, QString>>& settings)
    {
        dir.writeDeviceFile("pump1", settings);
        return readDeviceFile(dir.path(), "pump1", config);
    }

    TempConfigDir dir;
    DeviceConfig config;
    QtMessageHandler previous = nullptr;
};

TEST_F(DeviceFile, ReadsEveryKeyIntoItsField)
{
    ASSERT_TRUE(read({{"sName", "station 1"}, {"frameLen", "255"}, {"rdyType", "r"}, {"cycTime", "1000"},
                      {"sProName", "pro"}, {"bStop", "1"}, {"ipAddress", "10.0.0.1"}, {"iPort", "5020"},
                      {"ipAddress2", "10.0.0.2"}, {"iPort2", "5021"}, {"stateVar", "100"}, {"ctlVar", "7"},
                      {"rmtPort", "3"}}));
    EXPECT_EQ(config.sName, "station 1");
    EXPECT_EQ(config.frameLen, 255);
    EXPECT_EQ(config.rdyType, "r");
    EXPECT_EQ(config.cycTime, 1000);
    EXPECT_EQ(config.sProName, "pro");
    EXPECT_TRUE(config.bStop);
    EXPECT_EQ(config.ipAddress, "10.0.0.1");
    EXPECT_EQ(config.iPort, 5020);
    EXPECT_EQ(config.ipAddress2, "10.0.0.2");
    EXPECT_EQ(config.iPort2, 5021);
    EXPECT_EQ(config.stateVar, 100);
    EXPECT_TRUE(config.hasStateVar);
    EXPECT_EQ(config.ctlVar, 7);
    EXPECT_EQ(config.rmtPort, 3);
    // Shows that settings within their ranges raise no warning.
    EXPECT_TRUE(g_warnings.isEmpty());
}

// The status lines' interval: 300 s unless the file says otherwise, 0 switching them off.
TEST_F(DeviceFile, StatusEveryIsOptional)
{
    // The default is checked before a read sets the key, because all three reads share one config.
    ASSERT_TRUE(read({{"cycTime", "1000"}}));
    EXPECT_EQ(config.statusEvery, 300);
    ASSERT_TRUE(read({{"statusEvery", "60"}}));
    EXPECT_EQ(config.statusEvery, 60);
    ASSERT_TRUE(read({{"statusEvery", "0"}}));
    EXPECT_EQ(config.statusEvery, 0);
}

TEST_F(DeviceFile, IntegersAreBaseTenOrZero)
{
    // A text that is not entirely a decimal number gives 0: 12abc is not read as 12, nor 1e3 as
    // 1000. 2147483648 is one above the largest qint32 and gives 0 instead of wrapping round.
    const struct {
        const char* text;
        qint32 value;
    } cases[] = {{"1000", 1000}, {"0x3E8", 0}, {"-5", -5}, {"+7", 7}, {"2147483647", 2147483647},
                 {"2147483648", 0}, {"1e3", 0}, {"12abc", 0}, {"", 0}};
    for (const auto& c : cases) {
        // No case expects 99, so a field that was left untouched fails the check.
        config.cycTime = 99;
        ASSERT_TRUE(read({{"cycTime", c.text}}));
        EXPECT_EQ(config.cycTime, c.value) << c.text;
    }
}

// The settings of the connections in the field: absent ones take their defaults (not 0), 0
// switches them off, and a text that is no whole number of seconds in range keeps the default
// with a warning.
TEST_F(DeviceFile, ConnectionSecondsTakeDefaultsAndWarnAboutBadTexts)
{
    ASSERT_TRUE(read({{"cycTime", "100"}}));
    EXPECT_EQ(config.deadAfter, 10);
    EXPECT_EQ(config.silentAfter, 30);
    EXPECT_TRUE(g_warnings.isEmpty());

    // 3600 is the largest value accepted and 3601 the first refused; blanks around a number are
    // allowed. -1 can stand for the default because no accepted setting is negative.
    const struct {
        const char* text;
        qint32 value;  // -1: the default, with a warning
    } cases[] = {{"0", 0}, {"2", 2}, {" 45 ", 45}, {"3600", 3600}, {"3601", -1},
                 {"-1", -1}, {"ten", -1}, {"1.5", -1}, {"", -1}};
    for (const auto& c : cases) {
        for (const char* key : {"deadAfter", "silentAfter"}) {
            SCOPED_TRACE(std::string(key) + " " + c.text);
            g_warnings.clear();
            // A fresh config makes the fallback the real default and not a value left from the
            // case before.
            config = DeviceConfig();
            ASSERT_TRUE(read({{key, c.text}}));
            const qint32 fallback = QByteArray(key) == "deadAfter" ? 10 : 30;
            const qint32 value = QByteArray(key) == "deadAfter" ? config.deadAfter : config.silentAfter;
            EXPECT_EQ(value, c.value < 0 ? fallback : c.value);
            // The count must be certain before g_warnings[0] is read below.
            ASSERT_EQ(g_warnings.size(), c.value < 0 ? 1 : 0);
            if (c.value < 0)
                EXPECT_TRUE(g_warnings[0].startsWith(QStringLiteral("%1 \"%2\" is not a whole number of seconds")
                                                         .arg(key, c.text)))
                    << qPrintable(g_warnings[0]);
        }
    }
}

TEST_F(DeviceFile, AddressSettingsAreKeptAsTextsAndBadPiecesWarned)
{
    ASSERT_TRUE(read({{"deviceAllow", "127.0.0.2 10.0.0.0/8"}, {"monitorAddress", "127.0.0.3"}}));
    EXPECT_EQ(config.deviceAllow, "127.0.0.2 10.0.0.0/8");
    EXPECT_EQ(config.monitorAddress, "127.0.0.3");
    EXPECT_TRUE(g_warnings.isEmpty());

    // A host name and a prefix above 32 are both refused. As that leaves no piece of deviceAllow
    // usable, a third warning follows the two about the pieces.
    ASSERT_TRUE(read({{"deviceAllow", "gateway1, 10.0.0.0/33"}, {"monitorAddress", "localhost"}}));
    // The whole list is compared, so the order of the warnings counts too.
    EXPECT_EQ(g_warnings, QStringList({"deviceAllow: \"gateway1\" is neither an address nor a network: left out",
                                       "deviceAllow: \"10.0.0.0/33\" is neither an address nor a network: left out",
                                       "deviceAllow names no usable address: no device connection will be accepted",
                                       "monitorAddress \"localhost\" is not an IP address: the monitor listener "
                                       "is not opened"}));
}

TEST_F(DeviceFile, StopFlagIsSetByANonZeroInteger)
{
    // yes and true are no integers, so they read as 0 and leave the flag off.
    const struct {
        const char* text;
        bool flag;
    } cases[] = {{"2", true}, {"-1", true}, {"0", false}, {"yes", false}, {"true", false}};
    for (const auto& c : cases) {
        // Starting from the opposite value makes a flag that was never written fail the check.
        config.bStop = !c.flag;
        ASSERT_TRUE(read({{"bStop", c.text}}));
        EXPECT_EQ(config.bStop, c.flag) << c.text;
    }
}

TEST_F(DeviceFile, OnlyDirectChildrenWithExactKeysCountAndTheLastOccurrenceWins)
{
    config.iPort = 42;  // absent from the file: kept
    // Four entries must be ignored: frameLen as an attribute, CycTime in the wrong case, stateVar
    // one level too deep and rmtPort inside a comment.
    dir.writeFile("pump1.xml",
                  "<pump1 frameLen=\"77\">\n"
                  "  <CycTime>5</CycTime>\n"
                  "  <group><stateVar>9</stateVar></group>\n"
                  "  <!-- <rmtPort>8</rmtPort> -->\n"
                  "  <cycTime>1000</cycTime>\n"
                  "  <cycTime>2000</cycTime>\n"
                  "  <sName>a<b>c</b>d</sName>\n"
                  "</pump1>\n");
    ASSERT_TRUE(readDeviceFile(dir.path(), "pump1", config));
    EXPECT_EQ(config.cycTime, 2000);
    EXPECT_EQ(config.frameLen, 0);
    EXPECT_EQ(config.stateVar, 0);
    EXPECT_FALSE(config.hasStateVar) << "a stateVar below another element names no state variable";
    EXPECT_EQ(config.rmtPort, 0);
    // The text of the nested element is joined in where it stands: a, c, d.
    EXPECT_EQ(config.sName, "acd");
    EXPECT_EQ(config.iPort, 42);
}

// An absent element and the value 0 both leave stateVar at 0, so hasStateVar is what tells
// variable 0 from no variable.
TEST_F(DeviceFile, StateVarElementNamesTheStateVariableEvenAsZero)
{
    ASSERT_TRUE(read({{"stateVar", "0"}}));
    EXPECT_TRUE(config.hasStateVar);
    EXPECT_EQ(config.stateVar, 0);
    // Clears the flag set by the first read, so that the second check sees what an absent element
    // gives.
    config = DeviceConfig();
    ASSERT_TRUE(read({{"cycTime", "5"}}));
    EXPECT_FALSE(config.hasStateVar);
}

// A port or state variable setting outside the range it is used in is warned about, once, and
// used as it is; the warnings are kept for regplan. Absent settings are not warned about.
TEST_F(DeviceFile, PortsAndStateVariableOutsideTheirRangeAreWarnedAbout)
{
    // Each warning is the beginning of the expected text, matched with startsWith(). The ports
    // follow from the low 16 bits: 70000 - 65536 = 4464, and 60534 + 5002 = 65536 gives 0. The
    // text abc is first read as 0 and then warned about as 0.
    const struct {
        const char* key;
        const char* value;
        const char* warning;  // nullptr: none
    } cases[] = {
        {"iPort", "502", nullptr},
        {"iPort", "1", nullptr},
        {"iPort", "65535", nullptr},
        {"iPort", "0", "iPort 0 is outside 1-65535: its low 16 bits, port 0, are used"},
        {"iPort", "70000", "iPort 70000 is outside 1-65535: its low 16 bits, port 4464, are used"},
        {"iPort", "-1", "iPort -1 is outside 1-65535: its low 16 bits, port 65535, are used"},
        {"iPort", "abc", "iPort 0 is outside 1-65535"},
        {"rmtPort", "0", nullptr},
        {"rmtPort", "60533", nullptr},
        {"rmtPort", "-5001", nullptr},
        {"rmtPort", "60534", "rmtPort 60534 gives the monitor port 65536, outside 1-65535: its low 16 bits, port 0, "
                             "are used"},
        {"rmtPort", "-5002", "rmtPort -5002 gives the monitor port 0, outside 1-65535"},
        {"rmtPort", "2147483647", "rmtPort 2147483647 gives the monitor port 2147488649, outside 1-65535: its low 16 "
                                  "bits, port 5001, are used"},
        {"stateVar", "0", nullptr},
        {"stateVar", "11999", nullptr},
        {"stateVar", "12000", "stateVar 12000 is outside 0-11999: the store has no such variable, the connection "
                              "state is written nowhere"},
        {"stateVar", "-1", "stateVar -1 is outside 0-11999"},
        {"cycTime", "100", nullptr},  // no iPort, rmtPort or stateVar at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        g_warnings.clear();
        // Empties rangeWarnings as well, which the comparison below expects to hold this case's
        // warnings alone.
        config = DeviceConfig();
        ASSERT_TRUE(read({{c.key, c.value}}));
        // The texts kept in the config must be the same, in the same order, as those sent to the
        // warning channel.
        EXPECT_EQ(config.rangeWarnings, g_warnings);
        if (!c.warning) {
            EXPECT_TRUE(g_warnings.isEmpty()) << qPrintable(g_warnings.join('\n'));
            continue;
        }
        ASSERT_EQ(g_warnings.size(), 1) << qPrintable(g_warnings.join('\n'));
        EXPECT_TRUE(g_warnings[0].startsWith(QString::fromUtf8(c.warning))) << qPrintable(g_warnings[0]);
    }
}

// The monitor port is rmtPort + 5002, low 16 bits, for every rmtPort (no overflow near the top
// of the range), and regplan names the port the drivers open.
TEST(MonitorPort, IsTheLow16BitsOfRmtPortPlus5002)
{
    // 2147478645 + 5002 is exactly the largest qint32, and one more would overflow a 32-bit sum;
    // the port must then go from 65535 to 0. -5003 gives -1, whose low 16 bits are 65535. The
    // smallest qint32 is written as a difference because 2147483648 does not fit an int literal.
    const struct {
        qint32 rmtPort;
        quint16 port;
    } cases[] = {
        {0, 5002},         {3, 5005},          {60533, 65535},           {60534, 0},
        {-5002, 0},        {-5003, 65535},     {2147478645, 65535},      {2147478646, 0},
        {2147483647, 5001}, {-2147483647 - 1, 5002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rmtPort);
        DeviceConfig config;
        config.rmtPort = c.rmtPort;
        EXPECT_EQ(monitorPort(config), c.port);
        PlanReport report;
        report.config = config;
        // The semicolon ends the number, so port 0 or 5002 cannot match the start of a longer one.
        EXPECT_TRUE(formatPlan(report, {}).contains(QStringLiteral("monitor port %1;").arg(c.port)))
            << qPrintable(formatPlan(report, {}));
    }
}

TEST_F(DeviceFile, DocumentElementMustCarryTheBaseNameExactly)
{
    // Pump1 differs from the base name pump1 in case alone, which is enough to refuse the file.
    dir.writeFile("pump1.xml", "<Pump1><cycTime>1000</cycTime><sName>x</sName></Pump1>");
    EXPECT_FALSE(readDeviceFile(dir.path(), "pump1", config));
    ASSERT_EQ(g_warnings.size(), 2);
    EXPECT_EQ(g_warnings[0], "The file is not a ethernet file");
    // The settings of a refused document must not reach the config.
    EXPECT_EQ(config.cycTime, 0);
    EXPECT_TRUE(config.sName.isEmpty());
}

TEST_F(DeviceFile, UnreadableFilesWarnWithLineAndColumn)
{
    const QRegularExpression pattern("^Line (\\d+), column (\\d+): .+$");

    dir.writeFile("pump1.xml", "<pump1>\n  <cycTime>1000</cycTime>\n  <open>\n</pump1>\n");
    EXPECT_FALSE(readDeviceFile(dir.path(), "pump1", config));
    ASSERT_EQ(g_warnings.size(), 2);
    const QRegularExpressionMatch malformed = pattern.match(g_warnings[0]);
    ASSERT_TRUE(malformed.hasMatch()) << qPrintable(g_warnings[0]);
    EXPECT_GE(malformed.captured(1).toInt(), 3);
    // cycTime stands before the error and is still not stored: a file that fails to parse changes
    // nothing here.
    EXPECT_EQ(config.cycTime, 0);

    g_warnings.clear();
    // A missing file is reported in the same form, with 0 for line and column as there is no
    // position to name.
    EXPECT_FALSE(readDeviceFile(dir.path(), "absent", config));
    ASSERT_EQ(g_warnings.size(), 2);
    EXPECT_TRUE(g_warnings[0].startsWith("Line 0, column 0: ")) << qPrintable(g_warnings[0]);
}

TEST_F(DeviceFile, AMalformedFileGivesNoWarningsAboutItsSettings)
{
    dir.writeFile("pump1.xml", "<pump1>\n  <deadAfter>soon</deadAfter>\n  <cycTime>5</cycTime>\n  <open>\n</pump1>\n");
    EXPECT_FALSE(readDeviceFile(dir.path(), "pump1", config));
    ASSERT_EQ(g_warnings.size(), 2) << qPrintable(g_warnings.join('\n'));
    EXPECT_TRUE(g_warnings[0].startsWith("Line 5, column ")) << qPrintable(g_warnings[0]);
    EXPECT_EQ(config.cycTime, 0);
}

TEST_F(DeviceFile, DecodesTheEncodingItsDeclarationNames)
{
    // Written as raw bytes because writeDeviceFile() always declares UTF-8. In GB2312 the four
    // bytes are two characters, B1C3 and D5BE.
    dir.writeFile("pump1.xml", "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
                               "<pump1><sName>\xB1\xC3\xD5\xBE</sName></pump1>\n");
    ASSERT_TRUE(readDeviceFile(dir.path(), "pump1", config));
    EXPECT_EQ(config.sName, QString::fromUtf8("泵站"));
}

// Reads the example files from the source tree, so a change to one of these settings there must be
// made here too. Of the values checked, iPort alone differs between the two.
TEST(ExampleDeviceFiles, CarryTheDocumentedSettings)
{
    const struct {
        const char* directory;
        qint32 iPort;
    } examples[] = {{"/examples", 5020}, {"/examples/lw", 5502}};
    for (const auto& example : examples) {
        DeviceConfig config;
        ASSERT_TRUE(readDeviceFile(QString(REGBRIDGE_SOURCE_DIR) + example.directory, "regbridge", config));
        EXPECT_EQ(config.iPort, example.iPort);
        EXPECT_EQ(config.cycTime, 1000);
        EXPECT_EQ(config.rmtPort, 3);
        EXPECT_EQ(config.frameLen, 255);
        EXPECT_EQ(config.stateVar, 100);
        EXPECT_EQ(config.ipAddress, "127.0.0.1");
    }
}

TEST(MonitorGreeting, CarriesPortRequestCountIntervalAndBuild)
{
    DeviceConfig config;
    // Both numbers are too large for their bytes in the greeting: 0x101 keeps its low byte 01, and
    // 300 requests become 300 - 256 = 44.
    config.rmtPort = 0x101;
    config.cycTime = 1000;
    EXPECT_EQ(monitorGreeting(config, 300, 0), (MonitorGreeting{0x01, 44, 0x03, 0xE8, 0}));
    // The interval is sent high byte first in 16 bits: 1000 is 03 E8, and 0x12345 loses its
    // leading 1 and becomes 23 45.
    config.cycTime = 0x12345;
    EXPECT_EQ(monitorGreeting(config, 0, 1), (MonitorGreeting{0x01, 0, 0x23, 0x45, 1}));
}

}  // namespace
