// The store section "RAMRT" on Windows: a page-file-backed named section shared between
// processes, refused when an existing one is too small for the layout.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/native_section.h"
#include "rtdb/rtdb_layout.h"

namespace {

constexpr std::size_t kLayoutEnd = rtdb::kStationOffset + rtdb::kStationAreaSize;
const std::string kName = rtdb::kSectionName;

std::int32_t loadInt(const NativeSection& section, std::size_t offset)
{
    std::int32_t value;
    std::memcpy(&value, section.data() + offset, sizeof value);
    return value;
}

void storeInt(const NativeSection& section, std::size_t offset, std::int32_t value)
{
    std::memcpy(section.data() + offset, &value, sizeof value);
}

double loadDouble(const NativeSection& section, std::size_t offset)
{
    double value;
    std::memcpy(&value, section.data() + offset, sizeof value);
    return value;
}

// Runs this executable's peer test in a second process; its exit status (0 when it passed).
DWORD runPeerProcess()
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(self) +
                               L"\" --gtest_also_run_disabled_tests --gtest_filter=SectionPeer.DISABLED_*";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return DWORD(-1);
    DWORD status = DWORD(-2);
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &status);
    else
        TerminateProcess(process.hProcess, DWORD(-3));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

}  // namespace

// The first process creates the section, zero-filled, and posts a request as the host runtime
// does; the second opens the same section, sees the request, answers it and writes a value; the
// first sees the answer. Once both have closed it the section is gone.
TEST(NativeSection, TwoProcessesMeetInRamrtAndSeeEachOthersWrites)
{
    {
        NativeSection host(kName, rtdb::kStationSize, kLayoutEnd, NativeSection::CreateOrOpen);
        ASSERT_TRUE(host.isMapped()) << host.failure();
        EXPECT_TRUE(host.wasCreated());
        ASSERT_EQ(host.size(), rtdb::kStationSize);
        std::size_t nonZero = 0;
        for (std::size_t i = 0; i < host.size(); ++i)
            nonZero += host.data()[i] != 0;
        EXPECT_EQ(nonZero, 0u);

        storeInt(host, rtdb::kControlIndexOffset, 7);
        std::strcpy(reinterpret_cast<char*>(host.data() + rtdb::kControlTextOffset), "12.5");
        storeInt(host, rtdb::kControlFlagOffset, 1);

        ASSERT_EQ(runPeerProcess(), 0u) << "the second process failed (its output is above)";
        EXPECT_EQ(loadInt(host, rtdb::kMarkerOffset), 1);
        EXPECT_EQ(loadInt(host, rtdb::kControlFlagOffset), 0);
        EXPECT_EQ(loadDouble(host, rtdb::variableOffset(7)), 12.5);
    }
    NativeSection afterwards(kName, 0, kLayoutEnd, NativeSection::OpenExisting);
    EXPECT_FALSE(afterwards.isMapped());
    EXPECT_TRUE(afterwards.isMissing());
}

// The second process of the test above; runs only when asked for by name.
TEST(SectionPeer, DISABLED_OpensTheSectionAnswersAndWrites)
{
    NativeSection driver(kName, rtdb::kStationSize, kLayoutEnd, NativeSection::CreateOrOpen);
    ASSERT_TRUE(driver.isMapped()) << driver.failure();
    EXPECT_FALSE(driver.wasCreated());
    ASSERT_GE(driver.size(), rtdb::kStationSize);
    ASSERT_EQ(loadInt(driver, rtdb::kControlFlagOffset), 1);
    ASSERT_EQ(loadInt(driver, rtdb::kControlIndexOffset), 7);
    ASSERT_STREQ(reinterpret_cast<const char*>(driver.data() + rtdb::kControlTextOffset), "12.5");

    storeInt(driver, rtdb::kMarkerOffset, 1);
    const double value = 12.5;
    std::memcpy(driver.data() + rtdb::variableOffset(7), &value, sizeof value);
    storeInt(driver, rtdb::kControlFlagOffset, 0);
}

// A section the host runtime made is opened as it is and refused, untouched, when smaller than
// the layout. The system keeps sections in whole pages and gives their size so.
TEST(NativeSection, ExistingSectionIsOpenedAsItIsOrRefusedWhenSmaller)
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const std::size_t page = system.dwPageSize;
    const std::size_t belowLayout = kLayoutEnd / page * page;  // smaller however sizes are kept
    struct Case {
        std::size_t size;
        bool accepted;
    };
    for (const Case c : {Case{1700, false}, Case{belowLayout, false}, Case{kLayoutEnd, true}, Case{250000, true}}) {
        SCOPED_TRACE(c.size);
        const HANDLE made = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, DWORD(c.size), L"RAMRT");
        ASSERT_NE(made, nullptr);
        auto* hostView = static_cast<unsigned char*>(MapViewOfFile(made, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        ASSERT_NE(hostView, nullptr);
        hostView[0] = 7;
        {
            NativeSection section(kName, rtdb::kStationSize, kLayoutEnd, NativeSection::CreateOrOpen);
            EXPECT_EQ(section.isMapped(), c.accepted) << section.failure();
            EXPECT_FALSE(section.wasCreated());
            EXPECT_FALSE(section.isMissing());
            if (c.accepted) {
                EXPECT_GE(section.size(), c.size);
                EXPECT_LT(section.size(), c.size + page);
                EXPECT_EQ(section.data()[0], 7);
                EXPECT_EQ(section.data()[rtdb::kMarkerOffset], 0) << "opening writes nothing";
            } else {
                EXPECT_EQ(section.failure().rfind("section RAMRT: existing section of ", 0), 0u) << section.failure();
                const std::string needed = " bytes, at least " + std::to_string(kLayoutEnd) + " needed";
                EXPECT_EQ(section.failure().substr(section.failure().size() - needed.size()), needed);
            }
        }
        EXPECT_EQ(hostView[0], 7);
        UnmapViewOfFile(hostView);
        CloseHandle(made);
    }
}

// Opening without creating reports an absent section as missing; a name that another kind of
// object holds is refused with the system's reason, and is not missing.
TEST(NativeSection, AbsentSectionIsMissingAndAForeignObjectIsRefused)
{
    {
        NativeSection absent(kName, 0, kLayoutEnd, NativeSection::OpenExisting);
        EXPECT_FALSE(absent.isMapped());
        EXPECT_TRUE(absent.isMissing());
        EXPECT_EQ(absent.failure().rfind("section RAMRT: cannot open it: ", 0), 0u) << absent.failure();
    }
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, L"RAMRT");
    ASSERT_NE(event, nullptr);
    struct Case {
        NativeSection::Mode mode;
        std::string failure;  // how the text begins; the system's reason follows
    };
    for (const Case& c : {Case{NativeSection::CreateOrOpen, "section RAMRT: cannot create it: "},
                          Case{NativeSection::OpenExisting, "section RAMRT: cannot open it: "}}) {
        NativeSection clash(kName, rtdb::kStationSize, kLayoutEnd, c.mode);
        EXPECT_FALSE(clash.isMapped());
        EXPECT_FALSE(clash.isMissing());
        EXPECT_FALSE(clash.wasCreated());
        EXPECT_EQ(clash.failure().rfind(c.failure, 0), 0u) << clash.failure();
        EXPECT_GT(clash.failure().size(), c.failure.size()) << clash.failure();
    }
    CloseHandle(event);
}
