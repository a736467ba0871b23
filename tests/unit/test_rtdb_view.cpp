#include <QApplication>
#include <QByteArray>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/shared_section.h"
#include "rtdb/rtdb_layout.h"
#include "rtdb/rtdb_view.h"
#include "support/private_namespace.h"
#include "support/temp_config.h"
#include "support/warning_capture.h"

namespace {

const QString kAttachError = QStringLiteral("共享内存申请错误，请与程序供应商联系");
constexpr std::size_t kLayoutEnd = rtdb::kStationOffset + rtdb::kStationAreaSize;

// "NAME (uid N)" of this process's user, as the refusal names a section's owner.
QString ownerOfThisProcess()
{
    const passwd* entry = getpwuid(getuid());
    const QString id = QStringLiteral("uid %1").arg(qulonglong(getuid()));
    return entry ? QString::fromLocal8Bit(entry->pw_name) + " (" + id + ")" : id;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Creates its own private section and removes it at the end; "host" is a second mapping of the
// same section, to look at and fill the bytes as the host runtime would.
class RtdbViewTest : public ::testing::Test {
protected:
    void TearDown() override { SharedSection::remove(name); }

    std::unique_ptr<SharedSection> openHost(std::size_t size = rtdb::kStationSize)
    {
        return std::make_unique<SharedSection>(name, size, 0);
    }
    QByteArray hostBytes(const SharedSection& host) const
    {
        return QByteArray(reinterpret_cast<const char*>(host.data()), int(host.size()));
    }

    QString name = uniqueSectionName();
    RtdbView view{name};
};

TEST_F(RtdbViewTest, NewSectionIsOwnerOnlyAndZeroExceptMarker)
{
    ASSERT_FALSE(view.isAttached());
    ASSERT_TRUE(view.attach(1));
    EXPECT_TRUE(view.isAttached());
    EXPECT_EQ(view.marker(), 1);

    struct stat st;
    ASSERT_EQ(stat(("/dev/shm/" + name).toUtf8().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, off_t(rtdb::kStationSize));

    const auto host = openHost();
    ASSERT_TRUE(host->isMapped()) << host->errorText().toStdString();
    EXPECT_FALSE(host->wasCreated());
    QByteArray expected(int(rtdb::kStationSize), '\0');
    expected[int(rtdb::kMarkerOffset)] = 1;
    EXPECT_TRUE(hostBytes(*host) == expected);
}

// Every write changes exactly its own bytes: the section is filled with a pattern first, and
// afterwards the only difference must be the expected bytes at the expected offset.
struct WriteCase {
    const char* what;
    std::function<void(RtdbView&)> write;
    std::size_t offset;
    QByteArray written;   // empty: nothing may change
};

QByteArray textField(char c, int count) { return QByteArray(count, c) + '\0'; }

const std::vector<WriteCase>& writeCases()
{
    static const std::vector<WriteCase> cases = {
        {"value 0", [](RtdbView& v) { v.setValue(0, 0, 1.5); }, 1608, bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
        {"value 7 leaves entry bytes 8-15", [](RtdbView& v) { v.setValue(0, 7, 1.5); }, 1720,
         bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
        {"value 11999", [](RtdbView& v) { v.setValue(0, 11999, -2.0); }, 193592, bytes({0, 0, 0, 0, 0, 0, 0, 0xC0})},
        {"value 12000", [](RtdbView& v) { v.setValue(0, 12000, 1.5); }, 0, {}},
        {"value -1", [](RtdbView& v) { v.setValue(0, -1, 1.5); }, 0, {}},
        {"control flag", [](RtdbView& v) { v.setControlFlag(0, 1); }, 193608, bytes({1, 0, 0, 0})},
        {"control request", [](RtdbView& v) { v.setControlRequest(0, 42, "12.5"); }, 193612,
         bytes({42, 0, 0, 0, '1', '2', '.', '5', 0})},
        {"empty control request", [](RtdbView& v) { v.setControlRequest(0, -1, ""); }, 193612,
         bytes({0xFF, 0xFF, 0xFF, 0xFF, 0})},
        {"control text in Latin-1", [](RtdbView& v) { v.setControlRequest(0, 1, QString(QChar(0xE9))); }, 193612,
         bytes({1, 0, 0, 0, 0xE9, 0})},
        {"control text cut to 199", [](RtdbView& v) { v.setControlRequest(0, 3, QString(250, 'x')); }, 193612,
         bytes({3, 0, 0, 0}) + textField('x', 199)},
        {"message count", [](RtdbView& v) { v.setMessageCount(3); }, 194820, bytes({3, 0, 0, 0})},
        {"message slot 0", [](RtdbView& v) { v.setMessage(0, "abc"); }, 194824, bytes({'a', 'b', 'c', 0})},
        {"message slot 4", [](RtdbView& v) { v.setMessage(4, "hi"); }, 195624, bytes({'h', 'i', 0})},
        {"message slot 4 cut to 199", [](RtdbView& v) { v.setMessage(4, QByteArray(300, 'y').constData()); }, 195624,
         textField('y', 199)},
        {"message slot 5", [](RtdbView& v) { v.setMessage(5, "hi"); }, 0, {}},
        {"message slot -1", [](RtdbView& v) { v.setMessage(-1, "hi"); }, 0, {}},
    };
    return cases;
}

TEST_F(RtdbViewTest, WritesChangeOnlyTheirOwnBytes)
{
    ASSERT_TRUE(view.attach(1));
    const auto host = openHost();
    ASSERT_TRUE(host->isMapped());
    for (const WriteCase& c : writeCases()) {
        SCOPED_TRACE(c.what);
        std::memset(host->data(), 0x5A, host->size());
        QByteArray expected = hostBytes(*host);
        expected.replace(int(c.offset), c.written.size(), c.written);
        c.write(view);
        EXPECT_TRUE(hostBytes(*host) == expected);
    }
}

TEST_F(RtdbViewTest, ReadsWhatTheHostWrote)
{
    ASSERT_TRUE(view.attach(1));
    const auto host = openHost();
    ASSERT_TRUE(host->isMapped());
    unsigned char* p = host->data();
    auto put = [p](std::size_t offset, const QByteArray& b) { std::memcpy(p + offset, b.constData(), b.size()); };

    // The host's offsets, written out: the layout constants are what this test checks.
    put(193608, bytes({1, 0, 0, 0}));                      // control flag
    put(193612, bytes({0x39, 0x30, 0, 0}));                // control index
    put(193616, QByteArray("EXIT\0junk", 9));              // control text
    put(194820, bytes({5, 0, 0, 0}));                      // message count
    put(193592, bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));    // variable 11999
    put(195624, QByteArray("report\0", 7));                // message slot 4
    EXPECT_EQ(view.controlFlag(0), 1);
    EXPECT_EQ(view.controlIndex(0), 12345);
    EXPECT_EQ(view.controlText(0), QByteArray("EXIT"));
    EXPECT_TRUE(view.controlTextIs(0, "EXIT"));
    EXPECT_FALSE(view.controlTextIs(0, "EXI"));
    EXPECT_FALSE(view.controlTextIs(0, "EXITjunk"));
    EXPECT_EQ(view.messageCount(), 5);
    EXPECT_EQ(view.value(0, 11999), 1.5);
    EXPECT_EQ(view.message(4), QByteArray("report"));

    // A host that leaves no zero byte: the text stops at the field's 199th byte.
    std::memset(p + 193616, 'z', 204);
    EXPECT_EQ(view.controlText(0), QByteArray(199, 'z'));
    EXPECT_TRUE(view.controlTextIs(0, QByteArray(199, 'z').constData()));
    std::memset(p + 195624, 'w', 200);
    EXPECT_EQ(view.message(4), QByteArray(199, 'w'));
}

// An existing section is opened as it is when it holds the whole layout, and refused otherwise;
// a refused one is left untouched and nothing is mapped.
TEST_F(RtdbViewTest, ExistingSectionIsOpenedAsItIsOrRefusedWhenTooSmall)
{
    struct Case {
        std::size_t size;
        bool accepted;
    };
    for (const Case c : {Case{1700, false}, Case{kLayoutEnd - 1, false}, Case{kLayoutEnd, true}, Case{250000, true}}) {
        SCOPED_TRACE(c.size);
        name = uniqueSectionName();
        RtdbView attached(name);
        const auto host = openHost(c.size);
        ASSERT_TRUE(host->wasCreated());
        host->data()[0] = 7;
        WarningCapture capture;

        EXPECT_EQ(attached.attach(1), c.accepted);
        EXPECT_EQ(attached.isAttached(), c.accepted);
        EXPECT_EQ(int(host->data()[rtdb::kMarkerOffset]), c.accepted ? 1 : 0);
        EXPECT_EQ(int(host->data()[0]), 7);
        EXPECT_EQ(attached.errorText().isEmpty(), c.accepted);
        const QString reason = QStringLiteral("section /%1: existing section of %2 bytes, at least %3 needed")
                                   .arg(name).arg(c.size).arg(kLayoutEnd);
        EXPECT_EQ(capture.warnings(), c.accepted ? QStringList() : QStringList({kAttachError, reason}));
        struct stat st;
        ASSERT_EQ(stat(("/dev/shm/" + name).toUtf8().constData(), &st), 0);
        EXPECT_EQ(st.st_size, off_t(c.size));
        SharedSection::remove(name);
    }
}

// Opening without creating: an absent section stays absent and is reported as missing; an
// existing one is mapped as it is (no marker written); one too small is refused but not missing.
TEST_F(RtdbViewTest, AttachExistingNeverCreatesNorMarks)
{
    WarningCapture capture;
    EXPECT_FALSE(view.attachExisting());
    EXPECT_TRUE(view.sectionMissing());
    EXPECT_FALSE(view.isAttached());
    EXPECT_FALSE(view.errorText().isEmpty());
    struct stat st;
    EXPECT_NE(stat(("/dev/shm/" + name).toUtf8().constData(), &st), 0);

    {
        const auto tooSmall = openHost(100);
        EXPECT_FALSE(view.attachExisting());
        EXPECT_FALSE(view.sectionMissing());
        SharedSection::remove(name);
    }

    const auto host = openHost();
    host->data()[rtdb::kControlFlagOffset] = 1;
    ASSERT_TRUE(view.attachExisting());
    EXPECT_FALSE(view.sectionMissing());
    EXPECT_TRUE(view.errorText().isEmpty());
    EXPECT_EQ(view.marker(), 0);
    EXPECT_EQ(view.controlFlag(0), 1);
    view.setValue(0, 2, 4.0);
    EXPECT_EQ(host->data()[rtdb::variableOffset(2) + 7], 0x40);
    EXPECT_TRUE(capture.warnings().isEmpty());
}

TEST_F(RtdbViewTest, UnattachedViewReadsEmptyAndDropsWrites)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt == 0 ? "never attached" : "attach failed");
        for (const WriteCase& c : writeCases())
            c.write(view);
        EXPECT_EQ(view.controlIndex(0), -1);
        EXPECT_TRUE(view.controlText(0).isEmpty());
        EXPECT_FALSE(view.controlTextIs(0, "EXIT"));
        EXPECT_EQ(view.controlFlag(0), 0);
        EXPECT_EQ(view.messageCount(), 0);
        EXPECT_EQ(view.value(0, 0), 0.0);
        EXPECT_TRUE(view.message(0).isEmpty());
        EXPECT_EQ(view.marker(), 0);

        const auto tooSmall = openHost(100);   // makes the next attach fail
        WarningCapture capture;
        EXPECT_FALSE(view.attach(1));
        EXPECT_FALSE(view.isAttached());
    }
}

TEST_F(RtdbViewTest, AttachAgainKeepsTheSection)
{
    ASSERT_TRUE(view.attach(1));
    view.setValue(0, 3, 2.5);
    ASSERT_TRUE(view.attach(1));
    EXPECT_EQ(view.value(0, 3), 2.5);
    EXPECT_EQ(view.marker(), 1);
}

// The failure box must not block a test run: with an application object under the offscreen
// platform its text goes to the warning channel, as it does without any application.
TEST_F(RtdbViewTest, FailureBoxDoesNotBlockUnderOffscreen)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char program[] = "test";
    char* argv[] = {program, nullptr};
    QApplication app(argc, argv);
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));

    const auto tooSmall = openHost(100);
    WarningCapture capture;
    EXPECT_FALSE(view.attach(1));
    ASSERT_EQ(capture.warnings().size(), 2);
    EXPECT_EQ(capture.warnings()[0], kAttachError);
    EXPECT_EQ(capture.warnings()[1], view.errorText());
}

// A /dev/shm without room for the section's pages (a 64 KiB tmpfs of the test's own): a section
// made here is removed again; one that another process sized without its pages is refused and
// left alone. Either way nothing is mapped, so no later write can fault.
TEST_F(RtdbViewTest, SectionWithoutRoomForItsPagesIsRefused)
{
    RUN_WITH_PRIVATE_SHM("64k");
    const QByteArray file = ("/dev/shm/" + name).toUtf8();
    WarningCapture capture;
    EXPECT_FALSE(view.attach(1));
    EXPECT_FALSE(view.isAttached());
    EXPECT_EQ(view.errorText(), QStringLiteral("section /%1: cannot allocate its 200000 bytes: No space left on "
                                               "device (the section just created was removed)").arg(name));
    EXPECT_EQ(capture.warnings(), QStringList({kAttachError, view.errorText()}));
    struct stat st;
    EXPECT_NE(stat(file.constData(), &st), 0);

    const int fd = shm_open(("/" + name).toUtf8().constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(rtdb::kStationSize)), 0);
    EXPECT_FALSE(view.attach(1));
    EXPECT_FALSE(view.attachExisting());
    EXPECT_TRUE(view.errorText().contains("cannot allocate the pages of the existing section of 200000 bytes: "
                                          "No space left on device"))
        << view.errorText().toStdString();
    ASSERT_EQ(stat(file.constData(), &st), 0);
    EXPECT_EQ(st.st_size, off_t(rtdb::kStationSize));
    close(fd);
}

// A section that users other than its owner may write to is refused, by the driver's attach and
// by the tools' opening alike, and left as it is; the reason names its mode and owner.
TEST_F(RtdbViewTest, SectionWritableByOthersIsRefused)
{
    struct Case {
        mode_t mode;
        bool accepted;
    };
    for (const Case c : {Case{0600, true}, Case{0640, true}, Case{0644, true}, Case{0620, false},
                         Case{0602, false}, Case{0666, false}, Case{0777, false}}) {
        SCOPED_TRACE(testing::Message() << std::oct << c.mode);
        name = uniqueSectionName();
        const auto host = openHost();
        ASSERT_TRUE(host->wasCreated());
        ASSERT_EQ(chmod(("/dev/shm/" + name).toUtf8().constData(), c.mode), 0);
        const QString mode = QStringLiteral("mode %1,").arg(uint(c.mode), 4, 8, QLatin1Char('0'));

        RtdbView tool(name);
        EXPECT_EQ(tool.attachExisting(), c.accepted);
        RtdbView driver(name);
        WarningCapture capture;
        EXPECT_EQ(driver.attach(1), c.accepted);
        EXPECT_EQ(int(host->data()[rtdb::kMarkerOffset]), c.accepted ? 1 : 0);
        if (!c.accepted) {
            for (const RtdbView* v : {&tool, &driver}) {
                EXPECT_TRUE(v->errorText().contains(mode)) << v->errorText().toStdString();
                EXPECT_TRUE(v->errorText().contains(QStringLiteral("owner %1").arg(ownerOfThisProcess())))
                    << v->errorText().toStdString();
            }
            EXPECT_EQ(capture.warnings(), QStringList({kAttachError, driver.errorText()}));
        }
        struct stat st;
        ASSERT_EQ(stat(("/dev/shm/" + name).toUtf8().constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.mode);
        SharedSection::remove(name);
    }
}

}  // namespace
