// The drivers and rtdbctl with a store section they cannot use: /dev/shm too full for it, or a
// section that others may write to. Each case runs again in a private mount namespace with a
// small /dev/shm of its own, so that it can fill or remount it.
#include <gtest/gtest.h>

#include <QFile>
#include <sys/stat.h>

#include "platform/shared_section.h"
#include "rtdb/rtdb_layout.h"
#include "rtdb/rtdb_view.h"
#include "support/driver_process.h"
#include "support/private_namespace.h"
#include "support/temp_config.h"
#include "support/tool_process.h"

namespace {

const QString kAttachError = QStringLiteral("共享内存申请错误，请与程序供应商联系");
const QString kSectionFile = QStringLiteral("/dev/shm/") + QLatin1String(rtdb::kSectionName);

// A driver on its own ports from a temporary directory, up to its listeners.
class Driver {
public:
    explicit Driver(const QString& program) : process(program, dir.path(), "pump1")
    {
        dir.writeDeviceFile("pump1", {{"cycTime", "50"},
                                      {"ipAddress", "127.0.0.1"},
                                      {"iPort", QString::number(freePort())},
                                      {"rmtPort", QString::number(monitorPort - 5002)},
                                      {"frameLen", "255"}});
        dir.writeRegisterMap("pump1", {});
    }
    bool start() { return process.start() && waitUntil([&] { return portListens(monitorPort); }); }

    TempConfigDir dir;
    quint16 monitorPort = freePort();
    DriverProcess process;
};

// The line of the message box's text and the line after it.
QPair<QString, QString> noticeAndReason(const QByteArray& errorOutput)
{
    const QStringList lines = QString::fromUtf8(errorOutput).split('\n');
    for (int i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].contains(kAttachError))
            return {lines[i], lines[i + 1]};
    return {};
}

// A full /dev/shm: the section cannot get its pages. The driver says so, with the section, the
// size and the reason after the message box's text, removes the section it made, and runs on
// without a store; rtdbctl init fails with the same reason. With room, the next start works.
TEST(StoreSection, FullShmGivesAMessageAndNoCrashAndTheNextStartWorks)
{
    RUN_WITH_PRIVATE_SHM("64k");
    const QString reason = QStringLiteral("section /RAMRT: cannot allocate its 200000 bytes: No space left on device "
                                          "(the section just created was removed)");
    for (const char* program : {"regbridge", "regbridge-lw"}) {
        SCOPED_TRACE(program);
        Driver driver(program);
        ASSERT_TRUE(driver.start()) << driver.process.errorOutput().constData();
        waitUntil([&] { return noticeAndReason(driver.process.errorOutput()).second.endsWith(reason); });
        waitUntil([] { return false; }, 200);  // some ticks without a store
        EXPECT_TRUE(driver.process.running());
        const auto [notice, line] = noticeAndReason(driver.process.errorOutput());
        EXPECT_FALSE(notice.isEmpty()) << driver.process.errorOutput().constData();
        EXPECT_TRUE(line.endsWith(reason)) << line.toStdString();
        EXPECT_FALSE(QFile::exists(kSectionFile));
        EXPECT_EQ(driver.process.terminate(), 0);
    }

    const ToolResult init = runTool("rtdbctl", {"init"});
    EXPECT_EQ(init.exitCode, 1);
    EXPECT_EQ(init.err, ("rtdbctl: " + reason + "\n").toUtf8());
    EXPECT_FALSE(QFile::exists(kSectionFile));

    ASSERT_TRUE(resizePrivateShm("1m"));
    Driver driver("regbridge");
    ASSERT_TRUE(driver.start());
    RtdbView store;
    ASSERT_TRUE(store.attachExisting()) << store.errorText().toStdString();
    EXPECT_EQ(store.marker(), 1);
    EXPECT_TRUE(noticeAndReason(driver.process.errorOutput()).first.isEmpty());
    EXPECT_EQ(driver.process.terminate(), 0);
    EXPECT_EQ(runTool("rtdbctl", {"init"}).exitCode, 0);
}

// A section that other users may write to is refused by the drivers (its bytes stay as they
// are: no marker, the mailbox not reset) and by rtdbctl, naming its mode and owner.
TEST(StoreSection, SectionWritableByOthersIsRefused)
{
    RUN_WITH_PRIVATE_SHM("1m");
    SharedSection host(QLatin1String(rtdb::kSectionName), rtdb::kStationSize, 0);
    ASSERT_TRUE(host.wasCreated()) << host.errorText().toStdString();
    ASSERT_EQ(chmod(qPrintable(kSectionFile), 0666), 0);
    host.data()[rtdb::kControlFlagOffset] = 1;
    const QString refusal = QStringLiteral("existing section with mode 0666, owner root (uid 0)");
    if (getuid() != 0)
        GTEST_SKIP() << "the owner's name in the message is checked as root";

    for (const char* program : {"regbridge", "regbridge-lw"}) {
        SCOPED_TRACE(program);
        Driver driver(program);
        ASSERT_TRUE(driver.start()) << driver.process.errorOutput().constData();
        waitUntil([&] { return noticeAndReason(driver.process.errorOutput()).second.contains(refusal); });
        const auto [notice, line] = noticeAndReason(driver.process.errorOutput());
        EXPECT_FALSE(notice.isEmpty()) << driver.process.errorOutput().constData();
        EXPECT_TRUE(line.contains(refusal)) << line.toStdString();
        EXPECT_EQ(host.data()[rtdb::kMarkerOffset], 0);
        EXPECT_EQ(host.data()[rtdb::kControlFlagOffset], 1);
        EXPECT_TRUE(driver.process.running());
        EXPECT_EQ(driver.process.terminate(), 0);
    }
    for (const QStringList& arguments : {QStringList{"init"}, QStringList{"show"}, QStringList{"write", "5", "1"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const ToolResult result = runTool("rtdbctl", arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.err.contains(refusal.toUtf8())) << result.err.constData();
    }
    EXPECT_EQ(host.data()[rtdb::kMarkerOffset], 0);
}

}  // namespace
