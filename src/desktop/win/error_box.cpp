#include "desktop/error_box.h"

#include <windows.h>

#include "platform/win/wide_text.h"

namespace {

// Only the interactive window station is visible; a service runs in another one, where a box
// would wait for a click that can never come.
bool hasInteractiveDesktop()
{
    USEROBJECTFLAGS flags{};
    const HWINSTA station = GetProcessWindowStation();
    return station && GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr) &&
           (flags.dwFlags & WSF_VISIBLE);
}

}  // namespace

bool showErrorBox(const std::string& text)
{
    if (!hasInteractiveDesktop())
        return false;
    // A null caption gives the system's own caption for errors. The box fails at once (0, or -1
    // under Wine without a display) when it cannot be shown.
    return MessageBoxW(nullptr, widen(text).c_str(), nullptr, MB_OK | MB_ICONERROR) > 0;
}
