#include "desktop/tray_shell.h"

#include "desktop/qt_tray_shell.h"

namespace {
TrayShell* chosenShell = nullptr;
}

TrayShell& trayShell()
{
    if (!chosenShell) {
        static QtTrayShell systemTray;
        chosenShell = &systemTray;
    }
    return *chosenShell;
}

void setTrayShell(TrayShell* shell)
{
    chosenShell = shell;
}
