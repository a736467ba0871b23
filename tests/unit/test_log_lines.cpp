// The drivers' log lines: journald's level prefix under systemd, a time stamp otherwise.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "process/log_lines.h"

namespace {

// Checks how a message turns into log bytes and how the form of the log is chosen. The first two
// tests pass this fixed time to formatLogLines, so the stamped form can be compared to the
// millisecond. The last one points descriptor 2 at a temporary file and varies JOURNAL_STREAM;
// both belong to the whole process, so it restores the descriptor and unsets the variable before
// comparing.
const QDateTime kWhen(QDate(2026, 12, 18), QTime(14, 20, 44, 123));

TEST(LogLines, EveryLevelInBothForms)
{
    // The digits are syslog priorities, where a lower number is more severe. Qt's critical maps to
    // 3, which leaves 2 for fatal.
    const struct {
        QtMsgType type;
        const char* journal;
        const char* stamped;
    } cases[] = {
        {QtDebugMsg, "<7>text\n", "2026-12-18 14:20:44.123 debug: text\n"},
        {QtInfoMsg, "<6>text\n", "2026-12-18 14:20:44.123 info: text\n"},
        {QtWarningMsg, "<4>text\n", "2026-12-18 14:20:44.123 warning: text\n"},
        {QtCriticalMsg, "<3>text\n", "2026-12-18 14:20:44.123 critical: text\n"},
        {QtFatalMsg, "<2>text\n", "2026-12-18 14:20:44.123 fatal: text\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatLogLines(LogForm::Journal, c.type, "text", kWhen), QByteArray(c.journal));
        EXPECT_EQ(formatLogLines(LogForm::Stamped, c.type, "text", kWhen), QByteArray(c.stamped));
    }
}

TEST(LogLines, EachLineOfAMessageCarriesThePrefix)
{
    // The plan's counts come with a line break of their own; it gives no empty line.
    EXPECT_EQ(formatLogLines(LogForm::Journal, QtDebugMsg, "12\n", kWhen), QByteArray("<7>12\n"));
    EXPECT_EQ(formatLogLines(LogForm::Journal, QtWarningMsg, QString::fromUtf8("a\nb é"), kWhen),
              QByteArray("<4>a\n<4>b \xc3\xa9\n"));
    // An empty message still gives one line, unlike the empty rest after a final line break.
    EXPECT_EQ(formatLogLines(LogForm::Journal, QtInfoMsg, "", kWhen), QByteArray("<6>\n"));
}

// JOURNAL_STREAM counts only when it names the stream that standard error is.
TEST(LogLines, JournalFormOnlyWhenTheStreamIsStandardError)
{
    QTemporaryDir dir;
    const QByteArray path = (dir.path() + "/stderr").toUtf8();
    std::FILE* file = std::fopen(path.constData(), "w");
    ASSERT_NE(file, nullptr);
    // Keeps the real standard error open under another number, so that it can be put back after
    // the loop.
    const int saved = ::dup(2);
    ::dup2(::fileno(file), 2);
    struct stat info;
    ::fstat(2, &info);
    // The variable's format is device and inode in decimal, joined by a colon: device 5 and inode
    // 77 would be "5:77".
    const QByteArray matching = QByteArray::number(qulonglong(info.st_dev)) + ":" + QByteArray::number(qulonglong(info.st_ino));

    const struct {
        const char* value;  // nullptr: unset
        LogForm form;
    } cases[] = {
        {nullptr, LogForm::Stamped},
        {matching.constData(), LogForm::Journal},
        {"1:2", LogForm::Stamped},
        {"garbage", LogForm::Stamped},
    };
    // Results are collected first, so that no check runs while standard error is redirected. The
    // size 4 and both loops follow the number of rows above.
    LogForm seen[4];
    for (int i = 0; i < 4; ++i) {
        if (cases[i].value)
            qputenv("JOURNAL_STREAM", cases[i].value);
        else
            qunsetenv("JOURNAL_STREAM");
        seen[i] = logFormOfStandardError();
    }
    ::dup2(saved, 2);
    ::close(saved);
    std::fclose(file);
    qunsetenv("JOURNAL_STREAM");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(seen[i], cases[i].form) << (cases[i].value ? cases[i].value : "unset");
}

}  // namespace
