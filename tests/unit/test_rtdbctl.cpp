// rtdbctl on private store sections, with the test in the host runtime's or the driver's place.
#include <gtest/gtest.h>

#include <QFile>
#include <QTimer>
#include <memory>

#include "platform/shared_section.h"
#include "rtdb/rtdb_view.h"
#include "support/event_loop.h"
#include "support/temp_config.h"
#include "support/tool_process.h"

namespace {

// The tool runs as a separate process, so a test and a command share nothing but the named section
// in /dev/shm: the test sets bytes through store, runs a command, then checks its output or reads
// back what it left.
class Rtdbctl : public ::testing::Test {
protected:
    void TearDown() override { SharedSection::remove(name); }

    // The section goes first: after "--" it would be taken as an argument.
    ToolResult rtdbctl(const QStringList& arguments) { return runTool("rtdbctl", QStringList{"--section", name} + arguments); }
    // A section made as the driver makes it, seen through a view of the test's own.
    void createSection() { ASSERT_TRUE(store.attach(1)); }
    bool sectionExists() const { return QFile::exists("/dev/shm/" + name); }

    // Must stay ahead of store: members are initialized in declaration order, and store is built
    // from this name.
    QString name = uniqueSectionName();
    RtdbView store{name};
};

// Every command but init leaves an absent section absent and says why, on one line.
TEST_F(Rtdbctl, CommandsOtherThanInitNeedTheSection)
{
    const QList<QStringList> commands = {{"show"}, {"get", "1"}, {"messages"}, {"write", "1", "2"}, {"exit"}};
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const ToolResult r = rtdbctl(command);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "rtdbctl: no section " + name.toUtf8() + ": is the driver running?\n");
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(sectionExists());
    }
}

TEST_F(Rtdbctl, InitCreatesTheSectionOrOpensItAndSetsTheMarker)
{
    ToolResult r = rtdbctl({"init"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(r.out, "section " + name.toUtf8() + " created (200000 bytes); marker set\n");
    // attachExisting writes no marker, unlike attach(1), so the 1 read next was set by the tool.
    ASSERT_TRUE(store.attachExisting());
    EXPECT_EQ(store.marker(), 1);

    store.setValue(0, 7, 2.5);
    const auto host = std::make_unique<SharedSection>(name, rtdb::kStationSize, 0);
    host->data()[rtdb::kMarkerOffset] = 0;
    r = rtdbctl({"init"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(r.out, "section " + name.toUtf8() + " exists; marker set\n");
    // store still uses the mapping it made before this init. Had the tool removed and recreated
    // the section, store would go on seeing the old memory with marker 0.
    EXPECT_EQ(store.marker(), 1);
    EXPECT_EQ(store.value(0, 7), 2.5);
}

TEST_F(Rtdbctl, ShowAndGetPrintWhatTheStoreHolds)
{
    createSection();
    store.setControlRequest(0, 20, "100 7");
    store.setControlFlag(0, 1);
    store.setMessageCount(3);
    store.setValue(0, 0, 1.5);
    store.setValue(0, 11999, -40);
    // As a double the sum is 0.30000000000000004; the 0.3 expected below requires get to print
    // fewer digits than the full precision.
    store.setValue(0, 12, 0.1 + 0.2);

    ToolResult r = rtdbctl({"show"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(r.out, "section   " + name.toUtf8()
                         + "\nmarker    1\nmailbox   index 20, text \"100 7\", flag 1 (pending)\nmessages  count 3\n");

    r = rtdbctl({"get", "0", "11999", "12", "5"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(r.out, "index  value\n    0  1.5\n11999  -40\n   12  0.3\n    5  0\n");
}

TEST_F(Rtdbctl, MessagesComeOldestFirstFromTheSlotAfterTheLastWritten)
{
    createSection();
    struct Case {
        int count;
        QList<int> filled;
        QByteArray out;
    };
    // A count from 1 to 5 means that slot count - 1 was written last. With count 2 that is slot 1,
    // so the listing starts at slot 2 and wraps: 2, 3, 4, 0, 1. Empty slots are left out. Counts 0
    // and 9 point at no slot, and the listing then runs from slot 0 upward, which is why {3, 1}
    // comes out as 1, 3.
    const Case cases[] = {
        {2, {0, 1, 2, 3, 4},
         "message count 2 (slot 1 written last)\nslot 2  m2\nslot 3  m3\nslot 4  m4\nslot 0  m0\nslot 1  m1\n"},
        {2, {0, 1}, "message count 2 (slot 1 written last)\nslot 0  m0\nslot 1  m1\n"},
        {5, {0, 4}, "message count 5 (slot 4 written last)\nslot 0  m0\nslot 4  m4\n"},
        {0, {}, "message count 0 (no slot written last)\nno messages\n"},
        {9, {3, 1}, "message count 9 (no slot written last)\nslot 1  m1\nslot 3  m3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out.constData());
        // The cases share one section, so each slot is written every time, with an empty text
        // where the case has none; otherwise a message of the previous case would still be listed.
        for (int slot = 0; slot < rtdb::kMessageSlots; ++slot)
            store.setMessage(slot, c.filled.contains(slot) ? QByteArray("m" + QByteArray::number(slot)).constData() : "");
        store.setMessageCount(c.count);
        const ToolResult r = rtdbctl({"messages"});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_EQ(r.out, c.out);
    }
}

// The driver's side played by the test: the flag goes back to 0 only when something clears it.
TEST_F(Rtdbctl, WriteWaitsForTheFlagAndTimesOutWhenNobodyClearsIt)
{
    createSection();
    // After "--" the -5 is text and not an option, and the two text arguments are joined by a
    // space into "-5 7". Nothing clears the flag, so the command gives up after 0.2 s.
    ToolResult r = rtdbctl({"write", "--timeout", "0.2", "30", "--", "-5", "7"});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "rtdbctl: time-out: the request for variable 30 was not taken within 0.2 s "
                     "(flag still 1, left pending)\n");
    EXPECT_EQ(store.controlIndex(0), 30);
    EXPECT_EQ(store.controlText(0), QByteArray("-5 7"));
    EXPECT_EQ(store.controlFlag(0), 1);

    // A "driver" that clears the flag as soon as it sees it.
    store.setControlFlag(0, 0);
    // The timer fires only while this thread's event loop runs, so the case depends on runTool
    // processing events while it waits for the tool.
    ensureApplication();
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        // Only the text "100" is answered, so nobody takes the EXIT request further down; its
        // status 0 shows that the exit command succeeds without the flag being cleared.
        if (store.controlFlag(0) == 1 && store.controlText(0) == "100")
            store.setControlFlag(0, 0);
    });
    driver.start(5);
    r = rtdbctl({"write", "12", "100", "--timeout", "20"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.startsWith("variable 12: \"100\" taken by the driver after ")) << r.out.constData();
    EXPECT_EQ(store.controlIndex(0), 12);

    r = rtdbctl({"exit"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(store.controlText(0), QByteArray("EXIT"));
    EXPECT_EQ(store.controlIndex(0), -1);
}

TEST_F(Rtdbctl, WatchPrintsEveryBoundVariableOncePerRefresh)
{
    createSection();
    TempConfigDir dir;
    // The entries stand in the order 31, 4, 20 while the rows are expected as 4, 20, 31, so watch
    // has to sort by index. Nothing is stored for 20, which therefore shows 0.
    dir.writeRegisterMap("pump1", {
        "rtype=\"只读\" dtype=\"Word16位无符号数\" id=\"2\" add=\"7\" reg=\"AI输入寄存器\" index=\"31\"",
        "rtype=\"读写\" dtype=\"Bit1位开关量\" id=\"1\" add=\"0\" reg=\"DO线圈\" index=\"4\"",
        "rtype=\"只写\" dtype=\"Word16位无符号数\" id=\"1\" add=\"200\" reg=\"AO保持寄存器\" index=\"20\"",
    });
    store.setValue(0, 31, 12.5);
    store.setValue(0, 4, 1);
    const ToolResult r = rtdbctl({"watch", "--map", dir.filePath("pump1_Reg.xml"), "--interval", "1", "--count", "2"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    const QList<QByteArray> lines = r.outLines();
    ASSERT_EQ(lines.size(), 11) << r.out.constData();
    for (int refresh = 0; refresh < 2; ++refresh) {
        SCOPED_TRACE(refresh);
        const int at = refresh * 6;
        EXPECT_TRUE(lines[at].startsWith(name.toUtf8() + "  pump1_Reg.xml  3 points  ")) << lines[at].constData();
        EXPECT_EQ(lines[at + 1].simplified(), "index access unit register type address data type value");
        EXPECT_EQ(QString::fromUtf8(lines[at + 2]).simplified(), "4 RW 1 DO线圈 0 Bit1位开关量 1");
        EXPECT_EQ(QString::fromUtf8(lines[at + 3]).simplified(), "20 W 1 AO保持寄存器 200 Word16位无符号数 0");
        EXPECT_EQ(QString::fromUtf8(lines[at + 4]).simplified(), "31 R 2 AI输入寄存器 7 Word16位无符号数 12.5");
    }
    EXPECT_EQ(lines[5], QByteArray());
    EXPECT_FALSE(r.out.contains('\x1b'));  // not a terminal: no screen control
}

TEST_F(Rtdbctl, WatchReportsAMapItCannotRead)
{
    createSection();
    TempConfigDir dir;
    dir.writeFile("pump1_Reg.xml", "<?xml version=\"1.0\"?>\n<other/>\n");
    dir.writeFile("bad_Reg.xml", "<?xml version=\"1.0\"?>\n<bad>\n");
    struct Case {
        QString map;
        int exitCode;
        QByteArray err;
    };
    // Status 1 stands for a map that cannot be read, status 2 for a name of the wrong form.
    // pump1.xml is never written here, so the name must be checked before the file is looked for.
    const Case cases[] = {
        {dir.filePath("pump1_Reg.xml"), 1,
         "rtdbctl: cannot read " + dir.filePath("pump1_Reg.xml").toUtf8() + ": The file is not a runconfig file; "
             + dir.filePath("pump1_Reg.xml").toUtf8() + ": the document element is <other>, expected <pump1> "
             + "(the file's base name)\n"},
        {dir.filePath("missing_Reg.xml"), 1, "rtdbctl: no file " + dir.filePath("missing_Reg.xml").toUtf8() + "\n"},
        {dir.filePath("pump1.xml"), 2,
         "rtdbctl: the map's file name must be NAME_Reg.xml: " + dir.filePath("pump1.xml").toUtf8()
             + " (see rtdbctl --help)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map.toStdString());
        const ToolResult r = rtdbctl({"watch", "--map", c.map, "--count", "1"});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(r.out.isEmpty());
    }
    const ToolResult r = rtdbctl({"watch", "--map", dir.filePath("bad_Reg.xml"), "--count", "1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith("rtdbctl: cannot read " + dir.filePath("bad_Reg.xml").toUtf8() + ": Line "))
        << r.err.constData();
    EXPECT_EQ(r.err.count('\n'), 1);
}

TEST_F(Rtdbctl, BadArgumentsGiveOneLineAndStatus2)
{
    createSection();
    // 12000 is one past the last index 11999, 200 characters are one more than the mailbox text
    // holds, and 温度 has no Latin-1 form. m_Reg.xml does not exist, yet status 2 is expected rather
    // than 1, so the options have to be checked before the map is opened. An option of another
    // command, such as --count with get, is refused too.
    const QList<QStringList> cases = {
        {},
        {"frob"},
        {"get"},
        {"get", "12000"},
        {"get", "-1"},
        {"get", "x"},
        {"show", "extra"},
        {"write", "5"},
        {"write", "5", QString(200, 'x')},
        {"write", "5", QStringLiteral("温度")},
        {"write", "5", "1", "--timeout", "0"},
        {"watch"},
        {"watch", "--map", "m_Reg.xml", "--interval", "0"},
        {"watch", "--map", "m_Reg.xml", "--count", "0"},
        {"get", "1", "--count", "2"},
        {"show", "--bogus"},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const ToolResult r = rtdbctl(arguments);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
        EXPECT_TRUE(r.err.startsWith("rtdbctl: ")) << r.err.constData();
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_EQ(store.controlFlag(0), 0);   // nothing was posted

    const ToolResult help = runTool("rtdbctl", {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("write INDEX TEXT..."));
}

}  // namespace
