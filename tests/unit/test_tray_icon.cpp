// The tray icon against a recording shell: what it sends, the icon it builds, and how the
// shell's mouse messages turn into menus and signals.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMenu>

#include <cstring>
#include <memory>
#include <string>

#include "app/tray_icon.h"
#include "app/tray_picture.h"
#include "desktop/icon_objects.h"
#include "desktop/recording_tray_shell.h"
#include "desktop/window_messages.h"
#include "support/event_loop.h"

namespace {

// The first call builds the application and installs the recorder; later calls return the same
// one. Going through here before making a widget matters, because Qt widgets need a QApplication
// to exist.
RecordingTrayShell& recordingShell()
{
    // QApplication keeps references to argc and argv, so they are static and outlive this call.
    static int argc = 1;
    static char program[] = "test_tray_icon";
    static char* argv[] = {program, nullptr};
    // Never destroyed: a static application would go after Qt's own globals at exit.
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
    static RecordingTrayShell shell;
    // Initialising a static through the comma expression runs setTrayShell once, on the first
    // call, however many tests follow.
    static const bool chosen = (setTrayShell(&shell), true);
    (void)chosen;
    return shell;
}

// The 64-byte tip field as it should be: the text, then zeros.
std::string tipField(const std::string& text)
{
    // The field starts as 64 zeros, and replacing the first bytes keeps its size as long as the
    // text has at most 64.
    std::string field(NotifyIconData::kTipSize, '\0');
    field.replace(0, text.size(), text);
    return field;
}

std::string repeated(const std::string& text, int count)
{
    std::string result;
    for (int i = 0; i < count; ++i)
        result += text;
    return result;
}

std::string tipFieldOf(const NotifyIconData& data)
{
    // The explicit size copies all 64 bytes, so leftovers behind the terminating zero would show
    // up in a comparison.
    return std::string(data.szTip, NotifyIconData::kTipSize);
}

// All tests share one recorder, and only its calls are cleared between them. A test that turns
// accepting off must turn it on again. lastCall needs at least one recorded call, and its
// reference is into the list, so tests copy the data they want to keep.
class TrayIconTest : public ::testing::Test {
protected:
    void SetUp() override { shell().calls.clear(); }
    RecordingTrayShell& shell() { return recordingShell(); }
    const RecordingTrayShell::Call& lastCall() { return shell().calls.back(); }
};

TEST_F(TrayIconTest, ShowAndHideSendOneAddAndOneDelete)
{
    QMenu menu;
    auto tray = std::make_unique<TrayIcon>(trayPicture(), QStringLiteral("regbridge Drive"), &menu,
                                           nullptr, nullptr);
    tray->show();
    ASSERT_EQ(shell().calls.size(), 1u);
    // A copy, since lastCall moves on with the next call while the window and icon handles are
    // still needed below.
    const NotifyIconData added = lastCall().data;
    EXPECT_EQ(lastCall().operation, NotifyOperation::Add);
    EXPECT_EQ(added.cbSize, 88u);
    EXPECT_NE(added.hWnd, 0u);
    EXPECT_EQ(added.uID, 0u);
    // 7 is 1 + 2 + 4, the Win32 flags for a valid callback message, icon and tip.
    EXPECT_EQ(added.uFlags, 7u);
    EXPECT_EQ(added.uCallbackMessage, 0x8065u);
    EXPECT_EQ(iconImage(added.hIcon).size(), QSize(12, 12));
    EXPECT_EQ(tipFieldOf(added), tipField("regbridge Drive"));

    // Showing an icon that is already shown must not send a second Add.
    tray->show();
    EXPECT_EQ(shell().calls.size(), 1u);

    tray->hide();
    ASSERT_EQ(shell().calls.size(), 2u);
    EXPECT_EQ(lastCall().operation, NotifyOperation::Delete);
    // Only the size and the window are set here. The comparison of the whole structure therefore
    // requires the Delete to leave its flags, icon, callback and tip at their defaults.
    NotifyIconData expectedDelete;
    expectedDelete.cbSize = 88;
    expectedDelete.hWnd = added.hWnd;
    EXPECT_EQ(std::memcmp(&lastCall().data, &expectedDelete, sizeof expectedDelete), 0);
    EXPECT_TRUE(iconImage(added.hIcon).isNull()) << "the icon goes with the window";
    // The window no longer exists after hide, so nothing handles the message.
    EXPECT_FALSE(sendWindowMessage(added.hWnd, {kTrayCallbackMessage, 0, ShellMouse::LeftButtonUp}));

    tray->hide();
    EXPECT_EQ(shell().calls.size(), 2u);

    // Destroying a shown icon must remove it as well. The four calls are Add, Delete, Add, Delete.
    tray->show();
    tray.reset();
    ASSERT_EQ(shell().calls.size(), 4u);
    EXPECT_EQ(lastCall().operation, NotifyOperation::Delete);
}

TEST_F(TrayIconTest, TipHoldsAtMost63BytesAndAZero)
{
    // The cut is made in bytes, not characters. Forty characters of two bytes give 80 bytes; 31
    // whole ones fill 62, and byte 63 is the first half of the next. Null and empty strings both
    // give a field of zeros.
    const struct {
        QString tooltip;
        std::string tip;
    } cases[] = {
        {QString(70, QLatin1Char('a')), std::string(63, 'a')},
        {QString(63, QLatin1Char('b')), std::string(63, 'b')},
        // Two bytes a character in the local (UTF-8) encoding: cut at 63 bytes.
        {QString(40, QChar(0xE9)), repeated("\xC3\xA9", 31) + "\xC3"},
        {QString(), ""},
        {QStringLiteral(""), ""},
    };
    for (const auto& c : cases) {
        // The tray of the previous round sends its Delete when it goes out of scope, after that
        // round's checks. Clearing here keeps it out of this round's count.
        shell().calls.clear();
        TrayIcon tray(trayPicture(), c.tooltip, nullptr);
        tray.show();
        ASSERT_EQ(shell().calls.size(), 1u) << c.tip;
        EXPECT_EQ(lastCall().operation, NotifyOperation::Add);
        EXPECT_EQ(tipFieldOf(lastCall().data), tipField(c.tip));
    }
}

TEST_F(TrayIconTest, ChangesWhileShownModifyTheEntry)
{
    TrayIcon tray(trayPicture(), QStringLiteral("first"), nullptr);
    // The text set while hidden is kept and goes out with the Add.
    tray.setToolTip(QStringLiteral("second"));
    EXPECT_TRUE(shell().calls.empty()) << "a hidden icon sends nothing";
    tray.show();
    ASSERT_EQ(shell().calls.size(), 1u);
    const NotifyIconData added = lastCall().data;
    EXPECT_EQ(tipFieldOf(added), tipField("second"));

    // Setting by name goes through Qt's property system, so this also checks that toolTip is a
    // declared property. An undeclared name would merely create a dynamic property and send
    // nothing.
    tray.setProperty("toolTip", QStringLiteral("third"));
    ASSERT_EQ(shell().calls.size(), 2u);
    EXPECT_EQ(lastCall().operation, NotifyOperation::Modify);
    EXPECT_EQ(lastCall().data.uFlags, 7u);
    // A change of text reuses the icon handle; only a new picture replaces it.
    EXPECT_EQ(lastCall().data.hIcon, added.hIcon);
    EXPECT_EQ(tipFieldOf(lastCall().data), tipField("third"));

    QPixmap red(20, 3);
    red.fill(Qt::red);
    tray.setProperty("icon", red);
    ASSERT_EQ(shell().calls.size(), 3u);
    EXPECT_EQ(lastCall().operation, NotifyOperation::Modify);
    EXPECT_EQ(iconImage(lastCall().data.hIcon).size(), QSize(20, 3));
    EXPECT_TRUE(iconImage(added.hIcon).isNull()) << "the old icon is destroyed";
    EXPECT_EQ(tipFieldOf(lastCall().data), tipField("third"));
}

TEST_F(TrayIconTest, ShellRestartAddsTheIconAgain)
{
    // Windows broadcasts this message when the taskbar is created anew, as after a restart of the
    // shell, which has then lost its icons. Registered messages have numbers from 0xC000 up, and
    // the same name gives the same number.
    const std::uint32_t taskbarCreated = registerWindowMessage("TaskbarCreated");
    EXPECT_GE(taskbarCreated, 0xC000u);
    EXPECT_EQ(registerWindowMessage("TaskbarCreated"), taskbarCreated);
    EXPECT_NE(registerWindowMessage("SomethingElse"), taskbarCreated);

    TrayIcon tray(trayPicture(), QStringLiteral("regbridge Drive"), nullptr);
    tray.show();
    const NotifyIconData added = lastCall().data;
    EXPECT_FALSE(sendWindowMessage(added.hWnd, {taskbarCreated, 0, 0})) << "default handling follows";
    ASSERT_EQ(shell().calls.size(), 2u);
    EXPECT_EQ(lastCall().operation, NotifyOperation::Add);
    // The second Add equals the first byte for byte, so the window and the icon handle are reused
    // rather than rebuilt.
    EXPECT_EQ(std::memcmp(&lastCall().data, &added, sizeof added), 0);

    // An unrelated message is neither handled nor answered with a call to the shell.
    EXPECT_FALSE(sendWindowMessage(added.hWnd, {0x0400, 0, 0}));
    EXPECT_EQ(shell().calls.size(), 2u);
}

TEST_F(TrayIconTest, IconRefusedForWantOfATrayIsOfferedAgainUntilTaken)
{
    // A driver started before the desktop's panel: no tray takes the icon yet.
    shell().accepting = false;
    TrayIcon tray(trayPicture(), QStringLiteral("regbridge Drive"), nullptr);
    tray.show();
    ASSERT_EQ(shell().calls.size(), 1u);
    const NotifyIconData refused = lastCall().data;
    // Refused offers are recorded too, so a second call proves a retry. Three intervals leave room
    // for a slow machine.
    EXPECT_TRUE(waitUntil([&] { return shell().calls.size() >= 2; }, 3 * TrayIcon::kAddRetryMs))
        << "offered again while refused";

    shell().accepting = true;
    ASSERT_TRUE(waitUntil([&] { return shell().calls.size() >= 3; }, 3 * TrayIcon::kAddRetryMs));
    EXPECT_EQ(lastCall().operation, NotifyOperation::Add);
    EXPECT_EQ(std::memcmp(&lastCall().data, &refused, sizeof refused), 0);
    // Taken: no further offers.
    const std::size_t taken = shell().calls.size();
    // The condition is never true, so this simply runs for one retry interval and half a second
    // more, long enough for a retry left running to appear.
    waitUntil([] { return false; }, TrayIcon::kAddRetryMs + 500);
    EXPECT_EQ(shell().calls.size(), taken);

    // A hidden icon is not offered again.
    shell().accepting = false;
    // The second show is refused and would lead to a retry; the hide after it must cancel that.
    // Accepting is turned on only afterwards, and the count is taken then, so calls made by hide
    // itself do not matter.
    tray.hide();
    tray.show();
    tray.hide();
    shell().accepting = true;
    const std::size_t hidden = shell().calls.size();
    waitUntil([] { return false; }, TrayIcon::kAddRetryMs + 500);
    EXPECT_EQ(shell().calls.size(), hidden);
}

TEST_F(TrayIconTest, BuiltInPictureGivesBlackStrokesOnTransparency)
{
    const NativeIcon icon = createNativeIcon(trayPicture());
    const QByteArray mask = bitmapBits(icon.mask);
    // One bit a pixel, with each row filled up to a multiple of 16 bits: 12 pixels take two bytes.
    ASSERT_EQ(mask.size(), 12 * 2);
    // A set bit is transparent and a clear one is drawn, with the leftmost pixel in the highest
    // bit. In row 1, 0xF0 leaves columns 0-3 clear and draws 4-7; 0x3F draws 8 and 9, leaves 10
    // and 11 clear and sets the four padding bits.
    const struct {
        int row;
        std::uint8_t high, low;  // columns 0-7, then 8-11 and four padding bits
    } rows[] = {
        {0, 0xFF, 0xFF},   // ............
        {1, 0xF0, 0x3F},   // ....######..
        {4, 0xC0, 0xBF},   // ..######.#..
        {6, 0xDE, 0x3F},   // ..#....###..
        {7, 0xDE, 0xFF},   // ..#....#....
        {11, 0xFF, 0xFF},  // ............
    };
    for (const auto& r : rows) {
        // The casts matter where char is signed: 0xFF would otherwise compare as -1.
        EXPECT_EQ(std::uint8_t(mask[r.row * 2]), r.high) << "row " << r.row;
        EXPECT_EQ(std::uint8_t(mask[r.row * 2 + 1]), r.low) << "row " << r.row;
    }

    const QImage image = iconImage(icon.icon);
    EXPECT_EQ(image.pixel(4, 1), qRgba(0, 0, 0, 255));
    EXPECT_EQ(image.pixel(9, 4), qRgba(0, 0, 0, 255));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(8, 4)), 0);
    // The caller owns both handles and releases the icon and the mask separately.
    destroyIcon(icon.icon);
    deleteObject(icon.mask);
}

// Without a mask in the pixmap each of its pixels must be opaque, so their bits are 0 while the
// padding bits stay 1. Of 20 pixels, 16 fill two bytes and four take the high half of the third,
// giving 0x0F.
TEST_F(TrayIconTest, PictureWithoutMaskGivesOpaqueIcon)
{
    QPixmap red(20, 3);
    red.fill(Qt::red);
    const NativeIcon icon = createNativeIcon(red);
    const QByteArray mask = bitmapBits(icon.mask);
    ASSERT_EQ(mask.size(), 3 * 4) << "rows of 20 pixels padded to 32 bits";
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(std::uint8_t(mask[row * 4]), 0x00);
        EXPECT_EQ(std::uint8_t(mask[row * 4 + 1]), 0x00);
        EXPECT_EQ(std::uint8_t(mask[row * 4 + 2]), 0x0F) << "pixels 16-19 opaque, then padding";
        EXPECT_EQ(std::uint8_t(mask[row * 4 + 3]), 0xFF);
    }
    const QImage image = iconImage(icon.icon);
    EXPECT_EQ(image.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(image.pixel(19, 2), qRgba(255, 0, 0, 255));
    destroyIcon(icon.icon);
    deleteObject(icon.mask);
}

TEST_F(TrayIconTest, ShellMouseMessagesBecomeMenuAndSignals)
{
    // The menus column holds for a tray that has a menu. Clicks and menus come on release, not on
    // press, and a double click message does not count as a click too. Messages without an effect
    // are still handled, except the last, which is no mouse message.
    const struct {
        std::intptr_t mouseMessage;
        bool handled;
        int clicks, doubleClicks, menus;
    } cases[] = {
        {ShellMouse::MouseMove, true, 0, 0, 0},
        {ShellMouse::LeftButtonDown, true, 0, 0, 0},
        {ShellMouse::LeftButtonUp, true, 1, 0, 0},
        {ShellMouse::LeftButtonDoubleClick, true, 0, 1, 0},
        {ShellMouse::RightButtonDown, true, 0, 0, 0},
        {ShellMouse::RightButtonUp, true, 0, 0, 1},
        {ShellMouse::RightButtonDoubleClick, true, 0, 0, 0},
        {ShellMouse::MiddleButtonDown, true, 0, 0, 0},
        {ShellMouse::MiddleButtonUp, true, 0, 0, 0},
        {ShellMouse::MiddleButtonDoubleClick, true, 0, 0, 0},
        {ShellMouse::ContextMenu, true, 0, 0, 1},
        {0x0300, false, 0, 0, 0},
    };
    for (const bool withMenu : {true, false}) {
        // Declared before the tray, the menu is destroyed after it, so the tray's pointer stays
        // valid throughout.
        QMenu menu;
        menu.addAction(QStringLiteral("&Quit"));
        TrayIcon tray(trayPicture(), QStringLiteral("regbridge Drive"), withMenu ? &menu : nullptr);
        tray.show();
        // The latest call is this tray's Add, which carries the window that receives the mouse
        // messages.
        const NativeHandle window = lastCall().data.hWnd;
        int clicks = 0, doubleClicks = 0, menus = 0;
        QPoint clickedAt(-1, -1);
        QObject::connect(&tray, &TrayIcon::clicked, [&](const QPoint& at) { ++clicks; clickedAt = at; });
        QObject::connect(&tray, &TrayIcon::doubleClicked, [&](const QPoint&) { ++doubleClicks; });
        QObject::connect(&menu, &QMenu::aboutToShow, [&] { ++menus; });
        for (const auto& c : cases) {
            // The counters start at zero for each message, so an effect is charged to the message
            // that caused it.
            clicks = doubleClicks = menus = 0;
            const bool handled = sendWindowMessage(window, {kTrayCallbackMessage, 0, c.mouseMessage});
            const std::string label =
                "message " + std::to_string(c.mouseMessage) + (withMenu ? " with menu" : "");
            EXPECT_EQ(handled, c.handled) << label;
            EXPECT_EQ(clicks, c.clicks) << label;
            EXPECT_EQ(doubleClicks, c.doubleClicks) << label;
            EXPECT_EQ(menus, withMenu ? c.menus : 0) << label;
            EXPECT_EQ(menu.isVisible(), withMenu && c.menus > 0) << label;
            if (c.clicks) {
                // The message carries no coordinates, so the signal reports where the cursor is.
                EXPECT_EQ(clickedAt, QCursor::pos()) << label;
            }
            // A menu left open would make the visibility check of the next case fail.
            menu.hide();
        }
    }
}

}  // namespace
