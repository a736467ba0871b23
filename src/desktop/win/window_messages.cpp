#include "desktop/window_messages.h"

#include <windows.h>

#include "desktop/win/native_handles.h"
#include "platform/win/wide_text.h"

namespace {

constexpr wchar_t kWindowClass[] = L"regbridge hidden window";

WindowProcedure* procedureOf(HWND window)
{
    return reinterpret_cast<WindowProcedure*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowProcedure* procedure = procedureOf(window);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete procedure;
    } else if (procedure) {
        // A copy, so that a handler may destroy its own window while it runs.
        const WindowProcedure call = *procedure;
        if (call(NativeMessage{message, wParam, lParam}))
            return 1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HINSTANCE registeredClass()
{
    static const HINSTANCE instance = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = dispatch;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        RegisterClassExW(&windowClass);
        return windowClass.hInstance;
    }();
    return instance;
}

}  // namespace

std::uint32_t registerWindowMessage(const char* name)
{
    return RegisterWindowMessageW(widen(name).c_str());
}

// A hidden, unowned top-level window: such windows get the shell's broadcasts ("TaskbarCreated"),
// message-only windows do not. Messages reach the procedure from after its creation on.
NativeHandle createWindowHandle(WindowProcedure procedure)
{
    const HWND window = CreateWindowExW(0, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                        registeredClass(), nullptr);
    if (!window)
        return 0;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new WindowProcedure(std::move(procedure))));
    return layerHandle(window);
}

void destroyWindowHandle(NativeHandle window)
{
    if (window)
        DestroyWindow(systemHandle<HWND>(window));
}

// The layer's own and registered messages give 0 under default handling, so a result other than
// 0 means the procedure handled the message.
bool sendWindowMessage(NativeHandle window, const NativeMessage& message)
{
    const auto target = systemHandle<HWND>(window);
    return window && IsWindow(target) &&
           SendMessageW(target, message.message, WPARAM(message.wParam), LPARAM(message.lParam)) != 0;
}
