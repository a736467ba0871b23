// A configuration file that cannot be used: the driver's own warning, then one line that names the
// file and says what is wrong with it.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "config/device_config.h"
#include "config/file_warnings.h"
#include "config/register_map.h"
#include "support/temp_config.h"
#include "support/warning_capture.h"

namespace {

// Feeds unusable configuration files to the two readers, and raw byte strings to the encoding
// check, and compares what they report. The first test writes each row's content into a fresh
// temporary directory, captures the warnings while one reader runs, and expects a false return
// with exactly two warnings, the second starting with the file's path. The second test calls
// findEncodingFault directly, so that encoding names and positions are checked apart from any
// file. Both tests are tables in which a new case is a new row.
enum class Which { DeviceFile, RegisterMap };

struct Case {
    const char* name;
    Which which;
    const char* content;        // nullptr: no file
    // A regular expression that is searched for, not matched as a whole, so each row anchors it
    // with ^ and adds $ where the full wording matters. Columns left as \d+ are not pinned to a
    // number.
    const char* firstPattern;   // the driver's warning
    QStringList reasonParts;    // in the second line, after the file's path
};

TEST(FileWarnings, EachWarningIsFollowedByThePathAndTheReason)
{
    // Columns count characters, not bytes. In the row of UTF-8 bytes declared GB2312, six
    // characters come before the value; E8 AF and BB E5 pass as two GB2312 characters at columns 7
    // and 8, and 8F cannot start a third, hence column 9.
    const Case cases[] = {
        {"missing device file", Which::DeviceFile, nullptr, "^Line 0, column 0: No such file or directory$",
         {"cannot be opened", "No such file or directory"}},
        {"missing register map", Which::RegisterMap, nullptr, "^Line 0, column 0: No such file or directory$",
         {"cannot be opened", "No such file or directory"}},
        {"malformed device file", Which::DeviceFile, "<pump1>\n  <cycTime>\n</pump1>\n", "^Line 3, column \\d+: \\S",
         {"not well-formed XML at line 3"}},
        {"empty register map", Which::RegisterMap, "", "^Line \\d+, column \\d+: \\S", {"not well-formed XML"}},
        {"device file of another name", Which::DeviceFile, "<Pump1/>", "^The file is not a ethernet file$",
         {"the document element is <Pump1>, expected <pump1>"}},
        {"register map of another name", Which::RegisterMap, "<pumps><p/></pumps>", "^The file is not a runconfig file$",
         {"the document element is <pumps>, expected <pump1>"}},
        // UTF-8 text under a GB2312 declaration: the reader alone says "Unexpected ''."
        {"UTF-8 bytes declared GB2312", Which::RegisterMap,
         "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<pump1>\n<a x=\"\xe8\xaf\xbb\xe5\x8f\xaa\"/>\n</pump1>\n",
         "^Line 3, column 9: the content is not valid GB2312, the encoding that the XML declaration names$",
         {"line 3, column 9", "not valid GB2312"}},
        {"GB2312 bytes declared UTF-8", Which::DeviceFile,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<pump1>\n<sName>\xb1\xc3\xd5\xbe</sName>\n</pump1>\n",
         "^Line 3, column 8: the content is not valid UTF-8", {"line 3, column 8", "not valid UTF-8"}},
        {"GB2312 bytes without a declaration", Which::DeviceFile, "<pump1><sName>ab\xb1\xc3</sName></pump1>\n",
         "^Line 1, column 17: the content is not valid UTF-8", {"line 1, column 17", "not valid UTF-8"}},
        {"unknown encoding", Which::DeviceFile, "<?xml version=\"1.0\" encoding=\"x-none\"?>\n<pump1/>\n",
         "^Line 1, column \\d+: .*x-none", {"not well-formed XML"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempConfigDir dir;
        // The stem has to stay the "pump1" that is passed to the readers below; otherwise every
        // row would turn into a missing file.
        const QString file = c.which == Which::DeviceFile ? "pump1.xml" : "pump1_Reg.xml";
        // Tests the pointer, not the text: a row with empty content still gets its file, and only
        // nullptr leaves the directory without one.
        if (c.content)
            dir.writeFile(file, c.content);
        WarningCapture capture;
        if (c.which == Which::DeviceFile) {
            DeviceConfig config;
            EXPECT_FALSE(readDeviceFile(dir.path(), "pump1", config));
        } else {
            RegisterMap map;
            EXPECT_FALSE(readRegisterMap(dir.path(), "pump1", false, map));
        }
        const QStringList warnings = capture.warnings();
        // The lines below index both warnings, so any other count has to end the test here.
        ASSERT_EQ(warnings.size(), 2) << warnings.join('\n').toStdString();
        EXPECT_TRUE(QRegularExpression(c.firstPattern).match(warnings[0]).hasMatch()) << warnings[0].toStdString();
        EXPECT_TRUE(warnings[1].startsWith(dir.filePath(file) + ": ")) << warnings[1].toStdString();
        for (const QString& part : c.reasonParts)
            EXPECT_TRUE(warnings[1].contains(part)) << warnings[1].toStdString();
        // Checked for every row, so the reader's bare message may not come through in either
        // warning, whatever the fault.
        for (const QString& w : warnings)
            EXPECT_FALSE(w.contains("Unexpected ''")) << w.toStdString();
    }
}

TEST(FileWarnings, EncodingFaultIsFoundAtItsFirstBadByte)
{
    struct FaultCase {
        QByteArray bytes;
        bool found;
        const char* encoding;
        int line;
        int column;
    };
    const FaultCase cases[] = {
        {"<a>\xe4\xb8\xad</a>", false, "", 0, 0},                                     // valid UTF-8
        {"<a>\xe4\xb8</a>", true, "UTF-8", 1, 4},                                     // cut short
        {"<a>\n\xe4\xb8\n</a>", true, "UTF-8", 2, 1},                                 // cut short by the newline
        {"<?xml version='1.0' encoding='GB2312'?>\n<a>\xb1\xc3</a>", false, "", 0, 0},
        {"<?xml version='1.0' encoding='GB2312'?>\n<a>\xb1\xc3\xff\xff</a>", true, "GB2312", 2, 5},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>\xff</a>", false, "", 0, 0},
        {QByteArray("\xff\xfe<\0a\0/\0>\0", 10), false, "", 0, 0},                   // UTF-16: not checked
        {"<?xml version='1.0' encoding='no-such'?><a>\xff</a>", false, "", 0, 0},      // unknown: not checked
    };
    for (const FaultCase& c : cases) {
        // Hex, because the bytes are not all printable and one row contains zero bytes.
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        EncodingFault fault;
        ASSERT_EQ(findEncodingFault(c.bytes, fault), c.found);
        // Without a fault there is no position to compare; the encoding, line and column of such
        // rows are only fillers.
        if (!c.found)
            continue;
        EXPECT_EQ(fault.encoding, c.encoding);
        EXPECT_EQ(fault.line, c.line);
        EXPECT_EQ(fault.column, c.column);
    }
}

}  // namespace
