#pragma once
// Window messages between the notification area and our hidden windows: registered message
// numbers, the mouse messages the shell reports, and windows reached by handle. Plain C++: both
// sides build it without Qt. On Windows the windows are hidden top-level windows of the system.
#include <cstdint>
#include <functional>

#include "desktop/native_handle.h"

struct NativeMessage {
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

// Event type under which the Linux side hands a NativeMessage to QWidget::nativeEvent.
inline constexpr char kNativeMessageType[] = "regbridge_message";

// The mouse messages a notification-area callback carries in lParam.
namespace ShellMouse {
enum Message : std::intptr_t {
    ContextMenu = 0x007B,
    MouseMove = 0x0200,
    LeftButtonDown = 0x0201,
    LeftButtonUp = 0x0202,
    LeftButtonDoubleClick = 0x0203,
    RightButtonDown = 0x0204,
    RightButtonUp = 0x0205,
    RightButtonDoubleClick = 0x0206,
    MiddleButtonDown = 0x0207,
    MiddleButtonUp = 0x0208,
    MiddleButtonDoubleClick = 0x0209,
};
}  // namespace ShellMouse

// The number of a named message, from 0xC000 up; the same name always gives the same number.
std::uint32_t registerWindowMessage(const char* name);

// A window's message handler: true when it handled the message, false for default handling.
using WindowProcedure = std::function<bool(const NativeMessage&)>;

NativeHandle createWindowHandle(WindowProcedure procedure);
void destroyWindowHandle(NativeHandle window);
// Delivers the message synchronously; false when the window does not exist or left it unhandled.
bool sendWindowMessage(NativeHandle window, const NativeMessage& message);
