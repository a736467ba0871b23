#pragma once
// The notification area of the Windows shell (Shell_NotifyIconW). The shell sends mouse activity
// to the record's window as its callback message, the mouse message in lParam and the icon
// identifier in wParam, and broadcasts "TaskbarCreated" when it has restarted.
#include "desktop/tray_shell.h"

class WinTrayShell : public TrayShell {
public:
    bool notifyIcon(NotifyOperation operation, const NotifyIconData& data) override;
};
