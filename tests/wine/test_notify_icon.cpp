// The notification icon on Windows: icons from a mask and colour pixels, the shell's entry added,
// modified and removed through the tray shell, the shell's mouse messages and its restart
// broadcast reaching the hidden window. Run with a display (Wine's tray needs one).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "desktop/native_icons.h"
#include "desktop/tray_shell.h"
#include "desktop/win/native_handles.h"
#include "desktop/window_messages.h"

namespace {

constexpr std::uint32_t kCallbackMessage = 0x8065;
constexpr int kSide = 12;

// The driver's notification-area picture: "#" black, "." transparent.
const char* const kPicture[kSide] = {
    "............", "....######..", "....######..", "....#....#..", "..######.#..", "..######.#..",
    "..#....###..", "..#....#....", "..#....#....", "..######....", "............", "............",
};

struct Picture {
    std::vector<std::uint8_t> mask;  // AND mask, 1 = transparent, rows padded with 1s
    std::vector<std::uint32_t> pixels;
};

Picture builtInPicture()
{
    Picture picture{std::vector<std::uint8_t>(std::size_t(monoBitmapStride(kSide) * kSide), 0xFF),
                    std::vector<std::uint32_t>(kSide * kSide, 0xFF000000)};
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (kPicture[y][x] == '#')
                picture.mask[std::size_t(y * monoBitmapStride(kSide) + x / 8)] &= std::uint8_t(~(0x80 >> (x % 8)));
    return picture;
}

Picture opaquePicture(std::uint32_t colour)
{
    return {std::vector<std::uint8_t>(std::size_t(monoBitmapStride(kSide) * kSide), 0),
            std::vector<std::uint32_t>(kSide * kSide, colour)};
}

struct Icon {
    NativeHandle mask = 0;
    NativeHandle icon = 0;
};

Icon makeIcon(const Picture& picture)
{
    Icon made;
    made.mask = createBitmap(kSide, kSide, picture.mask.data());
    made.icon = createIconIndirect(made.mask, kSide, kSide, picture.pixels.data());
    return made;
}

// The icon drawn on white: one 0x00RRGGBB value per pixel.
std::vector<std::uint32_t> drawnOnWhite(NativeHandle icon)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kSide;
    info.bmiHeader.biHeight = -kSide;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HDC dc = CreateCompatibleDC(nullptr);
    const HBITMAP canvas = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(dc, canvas);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    std::fill(pixels, pixels + kSide * kSide, 0xFFFFFFu);
    DrawIconEx(dc, 0, 0, systemHandle<HICON>(icon), kSide, kSide, 0, nullptr, DI_NORMAL);
    GdiFlush();
    std::vector<std::uint32_t> drawn(pixels, pixels + kSide * kSide);
    for (std::uint32_t& pixel : drawn)
        pixel &= 0xFFFFFF;
    SelectObject(dc, previous);
    DeleteObject(canvas);
    DeleteDC(dc);
    return drawn;
}

// A hidden window with an icon in the record the tray icon sends: flags message, icon and tip.
class NotifyIconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        taskbarCreated = registerWindowMessage("TaskbarCreated");
        window = createWindowHandle([this](const NativeMessage& message) { return onMessage(message); });
        ASSERT_NE(window, 0u);
        icon = makeIcon(builtInPicture());
        ASSERT_NE(icon.icon, 0u);
        record.cbSize = NotifyIconData::kSize;
        record.hWnd = window;
        record.uFlags = NotifyIconData::Message | NotifyIconData::Icon | NotifyIconData::Tip;
        record.uCallbackMessage = kCallbackMessage;
        record.hIcon = icon.icon;
        std::strcpy(record.szTip, "regbridge Drive");
    }

    void TearDown() override
    {
        trayShell().notifyIcon(NotifyOperation::Delete, record);
        destroyWindowHandle(window);
        destroyIcon(icon.icon);
        deleteObject(icon.mask);
    }

    bool onMessage(const NativeMessage& message)
    {
        if (message.message == kCallbackMessage) {
            callbacks.push_back(message);
            return true;
        }
        if (message.message == taskbarCreated)
            readded.push_back(trayShell().notifyIcon(NotifyOperation::Add, record));
        return false;
    }

    // Dispatches this thread's messages until done() holds, for at most timeoutMs.
    template <typename Done>
    bool pumpUntil(Done done, DWORD timeoutMs = 5000)
    {
        const ULONGLONG end = GetTickCount64() + timeoutMs;
        while (!done() && GetTickCount64() < end) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        return done();
    }

    std::uint32_t taskbarCreated = 0;
    NativeHandle window = 0;
    Icon icon;
    NotifyIconData record;
    std::vector<NativeMessage> callbacks;
    std::vector<bool> readded;
};

}  // namespace

// Where the mask is 1 the background shows through; elsewhere the pixels are drawn as given.
TEST(NativeIcon, DrawsItsPixelsWhereTheMaskIsClear)
{
    struct Case {
        const char* name;
        Picture picture;
        std::vector<std::uint32_t> expected;
    };
    std::vector<std::uint32_t> strokes(kSide * kSide);
    for (int i = 0; i < kSide * kSide; ++i)
        strokes[std::size_t(i)] = kPicture[i / kSide][i % kSide] == '#' ? 0x000000 : 0xFFFFFF;
    const Case cases[] = {
        {"built-in picture", builtInPicture(), strokes},
        {"no transparent pixel", opaquePicture(0xFFC02010), std::vector<std::uint32_t>(kSide * kSide, 0xC02010)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Icon made = makeIcon(c.picture);
        ASSERT_NE(made.icon, 0u);
        EXPECT_EQ(drawnOnWhite(made.icon), c.expected);
        EXPECT_TRUE(destroyIcon(made.icon));
        EXPECT_TRUE(deleteObject(made.mask));
    }
    const Icon wrongSize{createBitmap(kSide + 1, kSide, builtInPicture().mask.data()), 0};
    EXPECT_EQ(createIconIndirect(wrongSize.mask, kSide, kSide, builtInPicture().pixels.data()), 0u);
    deleteObject(wrongSize.mask);
}

// The entry reports clicks on it until it is removed; the shell takes modifications only while
// the entry is there, and adding it again brings it up to date (one entry, so one removal). Clicks are posted to the icon in Wine's tray (Wine's own windows, in its
// explorer process); they come back to the hidden window as the callback message with the mouse
// message in lParam and the icon identifier in wParam. (Wine takes about 2 s for a removal, so
// one test does all.)
TEST_F(NotifyIconTest, EntryIsAddedReportsClicksAndIsModifiedAndRemoved)
{
    ASSERT_TRUE(trayShell().notifyIcon(NotifyOperation::Add, record));
    HWND trayIcon = nullptr;
    pumpUntil([&] {
        const HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
        trayIcon = tray ? FindWindowExW(tray, nullptr, L"__winex11_tray_icon", nullptr) : nullptr;
        return trayIcon != nullptr;
    });
    ASSERT_NE(trayIcon, nullptr) << "Wine's tray shows no icon";
    PostMessageW(trayIcon, WM_RBUTTONUP, 0, MAKELPARAM(4, 4));
    PostMessageW(trayIcon, WM_LBUTTONDBLCLK, 0, MAKELPARAM(4, 4));
    ASSERT_TRUE(pumpUntil([&] { return callbacks.size() >= 2; }));
    for (const NativeMessage& callback : callbacks) {
        EXPECT_EQ(callback.message, kCallbackMessage);
        EXPECT_EQ(callback.wParam, 0u);
    }
    EXPECT_EQ(callbacks[0].lParam, ShellMouse::RightButtonUp);
    EXPECT_EQ(callbacks[1].lParam, ShellMouse::LeftButtonDoubleClick);

    std::strcpy(record.szTip, "a tip of its own");
    EXPECT_TRUE(trayShell().notifyIcon(NotifyOperation::Modify, record));
    EXPECT_TRUE(trayShell().notifyIcon(NotifyOperation::Add, record));
    const Icon other = makeIcon(opaquePicture(0xFF2040C0));
    record.hIcon = other.icon;
    EXPECT_TRUE(trayShell().notifyIcon(NotifyOperation::Modify, record));
    EXPECT_TRUE(trayShell().notifyIcon(NotifyOperation::Delete, record));
    EXPECT_FALSE(trayShell().notifyIcon(NotifyOperation::Modify, record)) << "the entry is gone";
    EXPECT_FALSE(trayShell().notifyIcon(NotifyOperation::Delete, record));
    destroyIcon(other.icon);
    deleteObject(other.mask);
}

// A restarted shell, which has no entry of ours, broadcasts "TaskbarCreated" to the top-level
// windows; the hidden window is one of them, so the entry can be added again.
TEST_F(NotifyIconTest, ShellRestartBroadcastReachesTheHiddenWindow)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutW(HWND_BROADCAST, taskbarCreated, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    ASSERT_EQ(readded.size(), 1u) << "the broadcast reached the hidden window once";
    EXPECT_TRUE(readded[0]);
    EXPECT_TRUE(trayShell().notifyIcon(NotifyOperation::Modify, record)) << "the entry is there";
}
