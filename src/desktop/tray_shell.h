#pragma once
// The notification area as the tray icon sees it: one operation taking the 88-byte record.
#include "desktop/notify_icon_data.h"

class TrayShell {
public:
    virtual ~TrayShell() = default;
    // True when the shell accepted the operation.
    virtual bool notifyIcon(NotifyOperation operation, const NotifyIconData& data) = 0;
};

// The shell of this process: the one given to setTrayShell, otherwise the Qt system tray
// (created on first use, after the application object).
TrayShell& trayShell();
// Chooses the shell for the whole process; call it before the first icon is shown.
void setTrayShell(TrayShell* shell);
