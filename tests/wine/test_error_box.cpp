// The error box on Windows: shown and dismissed on an interactive desktop, and never waiting
// for a click where no one can give it (no display; a service's window station).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "desktop/error_box.h"

namespace {

const std::string kText = "共享内存申请错误，请与程序供应商联系";

// showErrorBox on a thread of its own, so that a box that waits fails the test rather than
// hanging it. A thread still waiting at the end keeps its state.
class BoxThread {
public:
    BoxThread() : state(new State), thread(CreateThread(nullptr, 0, run, state, 0, nullptr)) {}
    ~BoxThread()
    {
        if (finishedWithin(0))
            delete state;
        if (thread)
            CloseHandle(thread);
    }
    BoxThread(const BoxThread&) = delete;
    BoxThread& operator=(const BoxThread&) = delete;

    bool started() const { return thread != nullptr; }
    bool finishedWithin(DWORD timeoutMs) const
    {
        return thread && WaitForSingleObject(thread, timeoutMs) == WAIT_OBJECT_0;
    }
    bool shown() const { return state->shown; }

private:
    struct State {
        bool shown = false;
    };
    static DWORD WINAPI run(void* parameter)
    {
        static_cast<State*>(parameter)->shown = showErrorBox(kText);
        return 0;
    }

    State* state;
    HANDLE thread;
};

// A top-level dialog of this process, or null.
HWND findOwnDialog()
{
    for (HWND window = FindWindowW(L"#32770", nullptr); window; window = FindWindowExW(nullptr, window, L"#32770", nullptr)) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId())
            return window;
    }
    return nullptr;
}

std::wstring windowText(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

}  // namespace

// Run without DISPLAY: Wine has no desktop to show a box on.
TEST(ErrorBoxHeadless, ReturnsAtOnceWithoutADisplay)
{
    const BoxThread box;
    ASSERT_TRUE(box.finishedWithin(20000)) << "the box waited without a display";
    EXPECT_FALSE(box.shown());
}

// Run with DISPLAY set. A service runs in a window station of its own, which is not visible: a
// box there would wait for ever, so none is made, even with a display at hand.
TEST(ErrorBoxDesktop, ReturnsAtOnceInAServicesWindowStation)
{
    const HWINSTA interactive = GetProcessWindowStation();
    const HWINSTA service = CreateWindowStationW(L"regbridge_test_service", 0, WINSTA_ALL_ACCESS, nullptr);
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(SetProcessWindowStation(service));
    const BoxThread box;
    const bool finished = box.finishedWithin(20000);
    SetProcessWindowStation(interactive);
    CloseWindowStation(service);
    ASSERT_TRUE(finished) << "the box waited in a service's window station";
    EXPECT_FALSE(box.shown());
}

// On the desktop the box shows the text with the system's caption and waits until OK.
TEST(ErrorBoxDesktop, ShowsTheTextUntilOk)
{
    const BoxThread call;
    ASSERT_TRUE(call.started());
    HWND box = nullptr;
    for (int attempt = 0; attempt < 200 && !box && !call.finishedWithin(50); ++attempt)
        box = findOwnDialog();
    ASSERT_NE(box, nullptr) << "no box appeared";
    EXPECT_FALSE(call.finishedWithin(200)) << "the box did not wait";
    wchar_t text[256] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 256);  // the box's static text
    EXPECT_EQ(std::wstring(text), L"共享内存申请错误，请与程序供应商联系");
    EXPECT_FALSE(windowText(box).empty()) << "the system's caption";
    EXPECT_NE(GetDlgItem(box, IDOK), nullptr);
    EXPECT_EQ(GetDlgItem(box, IDCANCEL), nullptr);

    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(call.finishedWithin(20000)) << "OK did not close the box";
    EXPECT_TRUE(call.shown());
}
