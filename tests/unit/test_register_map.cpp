// The register map: type texts, point attributes, access lists, document checks, and the loaders
// that plan the read points.
#include <gtest/gtest.h>

#include <QFile>
#include <QList>
#include <QPair>
#include <QStringList>
#include <memory>

#include "config/load_stop.h"
#include "config/lw_plan.h"
#include "config/register_map.h"
#include "config/xml_file.h"
#include "support/temp_config.h"

namespace {

QList<QPair<QtMsgType, QString>> g_messages;

void captureMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    g_messages.append({type, message});
}

QStringList messages(QtMsgType type)
{
    QStringList texts;
    for (const auto& m : g_messages)
        if (m.first == type)
            texts << m.second;
    return texts;
}

QList<qint32> indices(const PointList& points)
{
    QList<qint32> result;
    for (const RegisterPoint& p : points)
        result << p.index;
    return result;
}

class RegisterMapFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_messages.clear();
        previous = qInstallMessageHandler(captureMessage);
    }
    void TearDown() override { qInstallMessageHandler(previous); }

    bool read(const QStringList& points, bool logPath = false)
    {
        dir.writeRegisterMap("pump1", points);
        return readRegisterMap(dir.path(), "pump1", logPath, map);
    }

    TempConfigDir dir;
    RegisterMap map;
    QtMessageHandler previous = nullptr;
};

TEST(TypeTexts, DecodeToTheTextsOfTheMap)
{
    const struct {
        RegCode code;
        const char16_t* text;
    } registers[] = {{RegCoils, u"DO线圈"}, {RegDiscreteInputs, u"DI离散输入寄存器"},
                     {RegHolding, u"AO保持寄存器"}, {RegInput, u"AI输入寄存器"}};
    for (const auto& r : registers) {
        EXPECT_EQ(regText(r.code), QString::fromUtf16(r.text));
        EXPECT_EQ(regCodeForText(QString::fromUtf16(r.text)), r.code);
    }
    const char16_t* const types[] = {u"Bit1位开关量", u"Byte8位无符号数", u"Short16位有符号数",
                                     u"Word16位无符号数", u"Float单精度浮点数", u"Dword32位无符号数",
                                     u"Long32位有符号数", u"Float单精度浮点数_1", u"Dword32位无符号数_1",
                                     u"Long32位有符号数_1", u"Double双精度浮点数"};
    for (int code = TypeBit; code <= TypeDouble; ++code) {
        const QString text = QString::fromUtf16(types[code - 1]);
        EXPECT_EQ(dataTypeText(DataTypeCode(code)), text);
        EXPECT_EQ(dataTypeForText(text), code);
    }
    EXPECT_EQ(readOnlyText(), QString::fromUtf16(u"只读"));
    EXPECT_EQ(writeOnlyText(), QString::fromUtf16(u"只写"));
    for (const char* other : {"", "Float", "DO", "ao保持寄存器"}) {
        EXPECT_EQ(regCodeForText(QString::fromUtf8(other)), RegUnknown) << other;
        EXPECT_EQ(dataTypeForText(QString::fromUtf8(other)), TypeUnknown) << other;
    }
    EXPECT_TRUE(regText(RegUnknown).isEmpty());
    EXPECT_TRUE(dataTypeText(TypeUnknown).isEmpty());
}

TEST_F(RegisterMapFile, AccessTextSortsPointsIntoTheListsInFileOrder)
{
    ASSERT_TRUE(read({"rtype=\"只读\" index=\"1\"", "rtype=\"只写\" index=\"2\"", "rtype=\"读写\" index=\"3\"",
                      "index=\"4\"", "rtype=\"只读 \" index=\"5\"", "rtype=\"只写\" index=\"6\""}));
    EXPECT_EQ(indices(map.readPoints), (QList<qint32>{1, 3, 4, 5}));
    EXPECT_EQ(indices(map.writePoints), (QList<qint32>{2, 3, 4, 5, 6}));
}

TEST_F(RegisterMapFile, ReadsTheAttributesOfAPoint)
{
    ASSERT_TRUE(read({"rtype=\"只读\" dtype=\"Float单精度浮点数\" id=\"3\" add=\"7\" zero=\"-1.5\" k=\" 0.25 \" "
                      "index=\"42\" reg=\"AI输入寄存器\" max=\" 10 \" min=\"abc\" offsetadd=\"21\" extra=\"1\""}));
    ASSERT_EQ(map.readPoints.size(), 1);
    const RegisterPoint& p = map.readPoints[0];
    EXPECT_EQ(p.add, 7);
    EXPECT_EQ(p.doubledAdd(), 14);
    EXPECT_EQ(p.dtype, QString::fromUtf8("Float单精度浮点数"));
    EXPECT_EQ(p.dtypeCode, TypeFloat);
    EXPECT_EQ(p.id, 3);
    EXPECT_EQ(p.reg, QString::fromUtf8("AI输入寄存器"));
    EXPECT_EQ(p.regCode, RegInput);
    EXPECT_DOUBLE_EQ(p.zero, -1.5);
    EXPECT_DOUBLE_EQ(p.k, 0.25);
    EXPECT_EQ(p.index, 42);
    EXPECT_EQ(p.max, " 10 ");
    EXPECT_EQ(p.min, "abc");
    EXPECT_EQ(p.offsetadd, 21);
}

TEST_F(RegisterMapFile, AddressConversions)
{
    const struct {
        const char* attributes;
        qint32 doubledAdd;
    } cases[] = {{"add=\"7\"", 14}, {"add=\"65535\"", 131070}, {"add=\"0x10\"", 0}, {"add=\"1.5\"", 0},
                 {"Add=\"9\"", 0}, {"", 0}};
    for (const auto& c : cases) {
        map = {};
        ASSERT_TRUE(read({QString("rtype=\"只读\" ") + c.attributes}));
        ASSERT_EQ(map.readPoints.size(), 1);
        EXPECT_EQ(map.readPoints[0].doubledAdd(), c.doubledAdd) << c.attributes;
    }
}

TEST_F(RegisterMapFile, AbsentAttributesAreEmptyOrZero)
{
    ASSERT_TRUE(read({"rtype=\"只读\""}));
    ASSERT_EQ(map.readPoints.size(), 1);
    const RegisterPoint& p = map.readPoints[0];
    EXPECT_EQ(p.k, 0);
    EXPECT_EQ(p.zero, 0);
    EXPECT_EQ(p.index, 0);
    EXPECT_EQ(p.id, 0);
    EXPECT_TRUE(p.dtype.isEmpty());
    EXPECT_TRUE(p.max.isEmpty());
    EXPECT_TRUE(p.min.isEmpty());
    EXPECT_EQ(p.dtypeCode, TypeUnknown);
}

TEST_F(RegisterMapFile, EveryChildElementOfAGb2312FileIsAPointWhateverItsTag)
{
    dir.writeFile("pump1_Reg.xml", "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<pump1>\n"
                                   "  <p rtype=\"\xD6\xBB\xB6\xC1\" index=\"1\" reg=\"AO\xB1\xA3\xB3\xD6\xBC\xC4\xB4\xE6\xC6\xF7\"/>\n"
                                   "  <!-- a note -->\n"
                                   "  <item rtype=\"\xD6\xBB\xB6\xC1\" index=\"2\" reg=\"DO\xCF\xDF\xC8\xA6\">a note</item>\n"
                                   "  text\n"
                                   "</pump1>\n");
    ASSERT_TRUE(readRegisterMap(dir.path(), "pump1", false, map));
    EXPECT_EQ(indices(map.readPoints), (QList<qint32>{1, 2}));
    EXPECT_TRUE(map.writePoints.isEmpty());
    EXPECT_EQ(map.readPoints[0].regCode, RegHolding);
    EXPECT_EQ(map.readPoints[1].regCode, RegCoils);
}

TEST_F(RegisterMapFile, DocumentChecksLeaveTheListsAlone)
{
    map.writePoints << RegisterPoint{};
    dir.writeFile("pump1_Reg.xml", "<Pump1><point rtype=\"x\"/></Pump1>");
    EXPECT_FALSE(readRegisterMap(dir.path(), "pump1", false, map));
    ASSERT_EQ(messages(QtWarningMsg).size(), 2);
    EXPECT_EQ(messages(QtWarningMsg)[0], "The file is not a runconfig file");

    g_messages.clear();
    dir.writeFile("pump1_Reg.xml", "<pump1><point rtype=\"x\"></pump1>");
    EXPECT_FALSE(readRegisterMap(dir.path(), "pump1", false, map));
    ASSERT_EQ(messages(QtWarningMsg).size(), 2);
    EXPECT_TRUE(messages(QtWarningMsg)[0].startsWith("Line 1, column ")) << qPrintable(messages(QtWarningMsg)[0]);

    g_messages.clear();
    EXPECT_FALSE(readRegisterMap(dir.path(), "absent", false, map));
    ASSERT_EQ(messages(QtWarningMsg).size(), 2);
    EXPECT_TRUE(messages(QtWarningMsg)[0].startsWith("Line 0, column 0: "));

    EXPECT_TRUE(map.readPoints.isEmpty());
    EXPECT_EQ(map.writePoints.size(), 1);
}

TEST_F(RegisterMapFile, MalformedAnywhereIsReportedAtItsLineAndNothingIsTaken)
{
    const struct {
        const char* text;
        int line;
    } cases[] = {
        {"<pump1>\n  <p rtype=\"x\" index=\"1\"/>\n  <p index=\"2\">\n</pump1>\n", 4},
        {"<pump1>\n  <p index=\"1\"/>\n  <p add=\"1\" add=\"2\"/>\n</pump1>\n", 3},
        {"<pump1>\n  <p index=\"1\"/>\n</pump1>\n<pump1/>\n", 4},
        {"<pump1>\n  <p index=\"1\"/>\n</pump1>\ntext\n", 4},
        {"<Pump1>\n  <p index=\"1\">\n</Pump1>\n", 3},  // malformed comes before the wrong name
        {"<pump1>\n  <p min=\"a&b\"/>\n</pump1>\n", 2},
    };
    for (const auto& c : cases) {
        g_messages.clear();
        map = {};
        dir.writeFile("pump1_Reg.xml", c.text);
        EXPECT_FALSE(readRegisterMap(dir.path(), "pump1", false, map)) << c.text;
        ASSERT_EQ(messages(QtWarningMsg).size(), 2) << c.text;  // the second names the file
        const QString expected = QString("Line %1, column ").arg(c.line);
        EXPECT_TRUE(messages(QtWarningMsg)[0].startsWith(expected)) << qPrintable(messages(QtWarningMsg)[0]);
        EXPECT_TRUE(map.readPoints.isEmpty() && map.writePoints.isEmpty()) << c.text;
    }
}

TEST_F(RegisterMapFile, WarnsOnceForEachReadPointOfAnUnknownRegisterType)
{
    ASSERT_TRUE(read({"rtype=\"只读\" reg=\"AO\" index=\"5\"", "rtype=\"只写\" reg=\"AO\" index=\"6\"",
                      "reg=\"AO保持寄存器\" index=\"7\"", "index=\"8\""}));
    const QStringList warnings = messages(QtWarningMsg);
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings[0].contains("variable 5") && warnings[0].contains("\"AO\"")) << qPrintable(warnings[0]);
    EXPECT_TRUE(warnings[1].contains("variable 8") && warnings[1].contains("\"\"")) << qPrintable(warnings[1]);
}

TEST_F(RegisterMapFile, LoadingLogsThePathAndBothCountsThenPlans)
{
    dir.writeRegisterMap("pump1", {"rtype=\"只读\" id=\"1\" add=\"101\" reg=\"AO保持寄存器\" dtype=\"Word16位无符号数\"",
                                   "id=\"1\" add=\"100\" reg=\"AO保持寄存器\" dtype=\"Word16位无符号数\"",
                                   "rtype=\"只读\" id=\"1\" add=\"0\" reg=\"DO线圈\""});
    Plan plan;
    ASSERT_TRUE(loadRegisterMap(dir.path(), "pump1", 29, BuildOptions{}, map, plan));
    EXPECT_EQ(messages(QtDebugMsg), (QStringList{dir.path() + "/pump1_Reg.xml", "3\n", "2\n"}));
    ASSERT_EQ(plan.size(), 2);
    EXPECT_EQ(plan[0].reg, RegCoils);
    EXPECT_EQ(plan[1].doubledStart, 200);
    EXPECT_EQ(plan[1].quantity, 3);
    EXPECT_EQ(map.readPoints[0].add, 0);  // sorted in place
    EXPECT_EQ(map.writePoints.size(), 1);
}

TEST_F(RegisterMapFile, NoReadPointsMeanNoPlanAndNoCounts)
{
    for (const QStringList& points : {QStringList{}, QStringList{"rtype=\"只写\" reg=\"DO线圈\""}}) {
        g_messages.clear();
        dir.writeRegisterMap("pump1", points);
        map = {};
        Plan plan;
        ASSERT_TRUE(loadRegisterMap(dir.path(), "pump1", 255, BuildOptions{}, map, plan));
        EXPECT_EQ(messages(QtDebugMsg), QStringList{dir.path() + "/pump1_Reg.xml"});
        EXPECT_TRUE(plan.isEmpty());
        EXPECT_EQ(map.writePoints.size(), points.size());
    }
}

TEST_F(RegisterMapFile, LwLoadingGivesUnknownDataTypesTheFloatCodeAndComposesFrames)
{
    dir.writeRegisterMap("pump1", {"id=\"1\" add=\"100\" reg=\"AO保持寄存器\" dtype=\"Float\""});
    lw::Plan plan;
    ASSERT_TRUE(lw::loadRegisterMap(dir.path(), "pump1", 255, map, plan));
    EXPECT_EQ(messages(QtDebugMsg), (QStringList{"1\n", "1\n"}));
    EXPECT_EQ(map.readPoints[0].dtypeCode, TypeFloat);
    EXPECT_EQ(map.writePoints[0].dtypeCode, TypeFloat);
    ASSERT_EQ(plan.size(), 1);
    EXPECT_EQ(plan[0].quantity, 2);
    EXPECT_EQ(plan[0].requestFrame, (std::array<quint8, 12>{0, 0, 0, 0, 0, 6, 1, 3, 0, 100, 0, 2}));
}

TEST_F(RegisterMapFile, ExampleMapsUseOnlyKnownTexts)
{
    const struct {
        const char* directory;
        int firstUnknownType;  // data type codes from here on are unknown to that program
    } examples[] = {{"/examples", TypeFloatLow}, {"/examples/lw", TypeDouble + 1}};
    for (const auto& example : examples) {
        map = {};
        g_messages.clear();
        ASSERT_TRUE(readRegisterMap(QString(REGBRIDGE_SOURCE_DIR) + example.directory, "regbridge", false, map));
        EXPECT_TRUE(messages(QtWarningMsg).isEmpty());
        EXPECT_GE(map.readPoints.size(), 10);
        for (const PointList* points : {&map.readPoints, &map.writePoints}) {
            for (const RegisterPoint& p : *points) {
                EXPECT_NE(p.regCode, RegUnknown) << example.directory << " " << p.index;
                EXPECT_NE(p.dtypeCode, TypeUnknown) << example.directory << " " << p.index;
                EXPECT_LT(int(p.dtypeCode), example.firstUnknownType) << example.directory << " " << p.index;
                EXPECT_LT(p.index, 100);
            }
        }
    }
}

// A point whose index names no variable, or whose add or id a frame cannot carry, is left out;
// a doubtful k, zero, max, min (or an add or id that is no number) is taken as ever. Each such
// point gives one warning naming its line (the points start on line 3) and the value.
TEST_F(RegisterMapFile, BadPointValuesAreLeftOutOrWarnedAboutNamingTheLine)
{
    const struct {
        const char* attributes;
        bool kept;
        const char* warning;  // nullptr: none
    } cases[] = {
        {"index=\"ten\"", false, "line 3: index \"ten\" is not a whole number from 0 to 11999: the point is left out"},
        {"index=\"2147483648\"", false, "index \"2147483648\" is not a whole number from 0 to 11999"},
        {"index=\"-1\"", false, "index \"-1\" is not"},
        {"index=\"12000\"", false, "index \"12000\" is not"},
        {"index=\"1.5\"", false, "index \"1.5\" is not"},
        {"index=\"11999\"", true, nullptr},
        {"index=\" 7 \"", true, nullptr},
        {"add=\"70000\"", false, "line 3: add \"70000\" is outside 0-65535: the point is left out"},
        {"add=\"-3\"", false, "add \"-3\" is outside 0-65535"},
        {"add=\"99999999999\"", false, "add \"99999999999\" is outside 0-65535"},
        {"add=\"65535\"", true, nullptr},
        {"add=\"0x10\"", true, "line 3 (variable 4): add \"0x10\" is not a whole number, taken as 0"},
        {"id=\"300\"", false, "id \"300\" is outside 0-255: the point is left out"},
        {"id=\"-1\"", false, "id \"-1\" is outside 0-255"},
        {"id=\"255\"", true, nullptr},
        {"k=\"nan\"", true, "line 3 (variable 4): k \"nan\" is not a finite number, taken as nan"},
        {"k=\"1e999\"", true, "k \"1e999\" is not a finite number, taken as inf"},
        {"k=\"abc\"", true, "k \"abc\" is not a finite number, taken as 0"},
        {"zero=\"-inf\"", true, "zero \"-inf\" is not a finite number, taken as -inf"},
        {"k=\" 0.5 \" zero=\"-1e3\"", true, nullptr},
        {"max=\"abc\"", true, "line 3 (variable 4): max \"abc\" is not a number, taken as the limit 0"},
        {"min=\"nan\"", true, "min \"nan\" is not a number, taken as the limit nan"},
        {"max=\" 10 \" min=\"-inf\"", true, nullptr},
        {"index=\"ten\" add=\"70000\" k=\"nan\"", false,
         "line 3: index \"ten\" is not a whole number from 0 to 11999; add \"70000\" is outside 0-65535: the point is "
         "left out"},
        {"k=\"nan\" max=\"abc\"", true, "k \"nan\" is not a finite number, taken as nan; max \"abc\" is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        g_messages.clear();
        map = {};
        QString attributes = QString::fromUtf8(c.attributes);
        if (!attributes.contains("index="))
            attributes += " index=\"4\"";
        ASSERT_TRUE(read({attributes}));
        EXPECT_EQ(map.readPoints.size(), c.kept ? 1 : 0);
        EXPECT_EQ(map.writePoints.size(), c.kept ? 1 : 0);  // one warning for a point in both lists
        const QStringList warnings = messages(QtWarningMsg).filter("Register map, line");
        EXPECT_EQ(map.pointWarnings, warnings);
        if (!c.warning) {
            EXPECT_TRUE(warnings.isEmpty()) << qPrintable(warnings.join('\n'));
            continue;
        }
        ASSERT_EQ(warnings.size(), 1) << qPrintable(warnings.join('\n'));
        EXPECT_TRUE(warnings[0].contains(QString::fromUtf8(c.warning))) << qPrintable(warnings[0]);
    }
}

// Both builds' loaders plan only the points that were kept: nothing reaches variable 0.
TEST_F(RegisterMapFile, PointsLeftOutAreInNoPlan)
{
    const QString holding = QStringLiteral("reg=\"%1\" dtype=\"%2\" k=\"1\" ")
                                .arg(regText(RegHolding), dataTypeText(TypeWord));
    dir.writeRegisterMap("pump1", {holding + "id=\"1\" add=\"1\" index=\"5\"", holding + "id=\"1\" add=\"2\" index=\"ten\"",
                                   holding + "id=\"1\" add=\"70000\" index=\"6\"", holding + "add=\"3\" index=\"7\" id=\"300\""});
    Plan plan;
    ASSERT_TRUE(loadRegisterMap(dir.path(), "pump1", 255, BuildOptions{}, map, plan));
    ASSERT_EQ(plan.size(), 1);
    ASSERT_EQ(plan[0].count(), 1);
    EXPECT_EQ(plan[0].slotList[0].index, 5);
    EXPECT_EQ(map.pointWarnings.size(), 3);

    map = {};
    lw::Plan lwPlan;
    ASSERT_TRUE(lw::loadRegisterMap(dir.path(), "pump1", 255, map, lwPlan));
    ASSERT_EQ(lwPlan.size(), 1);
    ASSERT_EQ(lwPlan[0].slotList.size(), 1);
    EXPECT_EQ(lwPlan[0].slotList[0].index, 5);
    EXPECT_EQ(indices(map.writePoints), QList<qint32>{5});
}

// A map beyond its limits is refused where it goes beyond them, as a file that cannot be read:
// the warning carries that place, the second line the file and the reason, and nothing is taken.
TEST_F(RegisterMapFile, MapsBeyondTheLimitsAreRefusedWhereTheyGoBeyond)
{
    const QByteArray head = "<?xml version=\"1.0\"?>\n<pump1>\n";
    QByteArray manyPoints = head;
    for (int i = 0; i <= kMaxPoints; ++i)
        manyPoints += "<p/>\n";
    manyPoints += "</pump1>\n";
    const struct {
        const char* name;
        QByteArray text;
        qint64 size;  // the file is made this large (its tail a hole) when not 0
        const char* place;
        const char* reason;
    } cases[] = {
        {"over 64 MiB", head, XmlLimits::kMaxBytes + 1, "Line 0, column 0: ",
         "it holds 67108865 bytes, more than the 67108864 a configuration file may hold"},
        {"more points", manyPoints, 0, "Line 200003, column ", "it holds more than 200000 points, the most it may hold"},
        {"element inside a point", head + "<p index=\"1\"/>\n<p index=\"2\">\n <inner/></p>\n</pump1>\n", 0,
         "Line 5, column ", "the element <inner> lies inside <p>, deeper than the file's format"},
        {"deep nesting", head + "<p>" + QByteArray("<a>").repeated(50000) + QByteArray("</a>").repeated(50000)
                             + "</p></pump1>\n",
         0, "Line 3, column ", "the element <a> lies inside <p>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_messages.clear();
        map = {};
        dir.writeFile("pump1_Reg.xml", c.text);
        if (c.size > 0)
            ASSERT_TRUE(QFile::resize(dir.filePath("pump1_Reg.xml"), c.size));
        EXPECT_FALSE(readRegisterMap(dir.path(), "pump1", false, map));
        const QStringList warnings = messages(QtWarningMsg);
        ASSERT_EQ(warnings.size(), 2) << qPrintable(warnings.join('\n'));
        EXPECT_TRUE(warnings[0].startsWith(QString::fromUtf8(c.place))) << qPrintable(warnings[0]);
        EXPECT_TRUE(warnings[0].contains(QString::fromUtf8(c.reason))) << qPrintable(warnings[0]);
        EXPECT_TRUE(warnings[1].startsWith(dir.filePath("pump1_Reg.xml") + ": refused, not read: " + c.reason))
            << qPrintable(warnings[1]);
        EXPECT_TRUE(map.readPoints.isEmpty() && map.writePoints.isEmpty());
    }

    // At the limit the map is read whole.
    g_messages.clear();
    manyPoints.replace(manyPoints.lastIndexOf("<p/>\n"), 5, "");
    dir.writeFile("pump1_Reg.xml", manyPoints);
    EXPECT_TRUE(readRegisterMap(dir.path(), "pump1", false, map));
    EXPECT_EQ(map.readPoints.size(), kMaxPoints);
}

int g_stopChecks = 0;
int g_stopFrom = 0;  // the check answers true from this call on

bool stopAfterChecks() { return ++g_stopChecks >= g_stopFrom; }

// A quit asked for while the map is read ends the reading at the next look, every few thousand
// points, or before the file is opened: nothing is taken, and one line says so.
TEST_F(RegisterMapFile, AQuitStopsTheReadingWithinAFewThousandPoints)
{
    QStringList points;
    for (int i = 0; i < 10000; ++i)
        points << QStringLiteral("index=\"%1\"").arg(i);
    dir.writeRegisterMap("pump1", points);
    const struct {
        int stopFrom;
        const char* line;
    } cases[] = {
        {1, "/pump1_Reg.xml: not read, as the program is asked to quit"},
        {2, "/pump1_Reg.xml: reading stopped at line 2050, as the program is asked to quit"},  // point 2048
        {4, "/pump1_Reg.xml: reading stopped at line 6146, as the program is asked to quit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stopFrom);
        g_messages.clear();
        g_stopChecks = 0;
        g_stopFrom = c.stopFrom;
        setLoadStopCheck(stopAfterChecks);
        map = {};
        lw::Plan plan;
        const bool read = lw::loadRegisterMap(dir.path(), "pump1", 255, map, plan);
        setLoadStopCheck(nullptr);
        EXPECT_FALSE(read);
        EXPECT_TRUE(map.readPoints.isEmpty() && plan.isEmpty());
        EXPECT_TRUE(messages(QtWarningMsg).isEmpty()) << qPrintable(messages(QtWarningMsg).join('\n'));
        EXPECT_EQ(messages(QtInfoMsg), QStringList{dir.path() + c.line});
    }
    EXPECT_TRUE(lw::loadRegisterMap(dir.path(), "pump1", 255, map, *std::make_unique<lw::Plan>()));
    EXPECT_EQ(map.readPoints.size(), 10000);
}

}  // namespace
