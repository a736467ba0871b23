#pragma once
// The notification area as the tray icon sees it: one operation taking the 88-byte record.
// Plain C++: both sides build it without Qt.
#include "desktop/notify_icon_data.h"

class TrayShell {
public:
    virtual ~TrayShell() = default;
    // True when the shell accepted the operation.
    virtual bool notifyIcon(NotifyOperation operation, const NotifyIconData& data) = 0;
};

// The system's own notification area: the Qt system tray on Linux (created on first use, after
// the application object), the Windows shell on Windows.
TrayShell& systemTrayShell();

// The shell of this process: the one given to setTrayShell, otherwise the system's own.
TrayShell& trayShell();
// Chooses the shell for the whole process; call it before the first icon is shown.
void setTrayShell(TrayShell* shell);
