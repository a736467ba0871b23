// The driver's log as a service manager or a terminal reads it: every line with journald's level
// prefix when JOURNAL_STREAM names standard error, with date and time otherwise; the start-up
// line, and a status line every statusEvery seconds.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <sys/stat.h>

#include "modbus/type_texts.h"
#include "support/driver_process.h"
#include "support/temp_config.h"

namespace {

// Each test gets its own directory and two free ports. No test connects a device to devicePort, so
// a status line has only zeros to report.
class LogLines : public ::testing::Test {
protected:
    // The one point is "rw", so startupLine counts it both as a read and as a write point. rmtPort
    // is the monitor port less 5002: for monitor port 40000 the file says 34998.
    void writeConfig(const QString& statusEvery)
    {
        dir.writeDeviceFile("pump1", {{"cycTime", "0"},  // warned about: polls every 1000 ms
                                      {"iPort", QString::number(devicePort)},
                                      {"rmtPort", QString::number(monitorPort - 5002)},
                                      {"frameLen", "255"},
                                      {"statusEvery", statusEvery}});
        dir.writeRegisterMap("pump1", {QStringLiteral("rtype=\"rw\" reg=\"%1\" dtype=\"%2\" id=\"1\" add=\"100\" "
                                                      "index=\"5\" k=\"1\"")
                                           .arg(regText(RegHolding), dataTypeText(TypeWord))});
    }
    // States what the driver makes of writeConfig's file, so the two must change together: cycTime
    // 0 there is 1000 ms here.
    QString startupLine() const
    {
        return QStringLiteral("regbridge running: configuration %1, name pump1; 1 read points and 1 write points, "
                              "1 requests; device port %2, monitor port %3; cycTime 1000 ms")
            .arg(dir.path())
            .arg(devicePort)
            .arg(monitorPort);
    }
    static QStringList lines(const QByteArray& output)
    {
        QStringList all = QString::fromUtf8(output).split('\n');
        // The newline that ends the output leaves an empty last piece, which would fail the checks
        // made on every line. A null QString equals an empty one, so this drops it.
        all.removeAll(QString());
        return all;
    }

    TempConfigDir dir;
    quint16 devicePort = freePort();
    quint16 monitorPort = freePort();
};

TEST_F(LogLines, StampedWithoutTheJournal)
{
    writeConfig("1");
    DriverProcess driver("regbridge", dir.path(), "pump1");
    // A test run started by a systemd service may have JOURNAL_STREAM set itself, and the driver
    // could inherit it.
    driver.setEnvironment({}, {"JOURNAL_STREAM"});
    ASSERT_TRUE(driver.start());
    ASSERT_TRUE(waitUntil([&] { return driver.errorOutput().contains("status, last"); }, 10000))
        << driver.errorOutput().constData();
    EXPECT_EQ(driver.terminate(), 0);

    // A line of another level, such as critical, or one with no text after its level fails the
    // test.
    const QRegularExpression stamped("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} (debug|info|warning): \\S");
    const QStringList all = lines(driver.errorOutput());
    for (const QString& line : all)
        EXPECT_TRUE(stamped.match(line).hasMatch()) << qPrintable(line);
    const QString text = all.join('\n');
    EXPECT_TRUE(text.contains(" warning: cycTime 0 is below 1 ms")) << qPrintable(text);
    EXPECT_TRUE(text.contains(" info: " + startupLine())) << qPrintable(text);
    // The lines are joined again, so $ needs MultilineOption to match at a line's end; it makes
    // sure that nothing follows the last count.
    EXPECT_TRUE(QRegularExpression(" info: status, last 1 s: requests sent 0, answers accepted 0, answers abandoned 0, "
                                   "short blocks 0, control writes sent 0, connections 0$", QRegularExpression::MultilineOption)
                    .match(text).hasMatch())
        << qPrintable(text);
}

TEST_F(LogLines, LevelPrefixesForTheJournal)
{
    writeConfig("1");
    const QString errorFile = dir.filePath("stderr.log");
    // The file must exist before the driver starts, since JOURNAL_STREAM names it by its device
    // and inode numbers, in decimal.
    QFile(errorFile).open(QIODevice::WriteOnly);
    struct stat info;
    ASSERT_EQ(::stat(errorFile.toUtf8().constData(), &info), 0);
    DriverProcess driver("regbridge", dir.path(), "pump1");
    driver.setEnvironment({QStringLiteral("JOURNAL_STREAM=%1:%2").arg(qulonglong(info.st_dev)).arg(qulonglong(info.st_ino))});
    driver.setErrorFile(errorFile);
    ASSERT_TRUE(driver.start());
    auto logged = [&] {
        QFile file(errorFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    ASSERT_TRUE(waitUntil([&] { return logged().contains("status, last"); }, 10000)) << logged().constData();
    EXPECT_EQ(driver.terminate(), 0);

    const QStringList all = lines(logged());
    // Levels 4 to 7 are syslog's warning, notice, info and debug; an error line (3) fails.
    for (const QString& line : all)
        EXPECT_TRUE(QRegularExpression("^<[4-7]>\\S").match(line).hasMatch()) << qPrintable(line);
    // On a list, contains compares whole lines, so a date or a level word beside the prefix would
    // fail here.
    EXPECT_TRUE(all.contains("<4>cycTime 0 is below 1 ms: polling every 1000 ms instead")) << qPrintable(all.join('\n'));
    EXPECT_TRUE(all.contains("<6>" + startupLine())) << qPrintable(all.join('\n'));
    EXPECT_TRUE(all.filter(QRegularExpression("^<6>status, last 1 s: requests sent 0, ")).size() >= 1);
}

TEST_F(LogLines, StatusEveryBelowZeroIsWarnedAboutAndZeroIsSilent)
{
    for (const char* every : {"-5", "0"}) {
        writeConfig(every);
        DriverProcess driver("regbridge", dir.path(), "pump1");
        ASSERT_TRUE(driver.start());
        ASSERT_TRUE(waitUntil([&] { return driver.errorOutput().contains("regbridge running"); }, 10000));
        // The condition never holds, so this is a plain wait of 1500 ms, longer than the
        // one-second status interval of the other tests.
        waitUntil([] { return false; }, 1500);
        EXPECT_EQ(driver.terminate(), 0);
        const QByteArray output = driver.errorOutput();
        EXPECT_FALSE(output.contains("status, last")) << every << output.constData();
        // Comparing the two results checks both ways: the warning must be there for -5 and absent
        // for 0.
        EXPECT_EQ(output.contains("warning: statusEvery -5 is below 0: no status lines"), QByteArray(every) == "-5")
            << output.constData();
        QFile::remove(dir.filePath("pump1"));
    }
}

}  // namespace
