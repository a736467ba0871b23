/*
 * Stores the chosen shell without owning it; null selects the system's own.
 */
#include "desktop/tray_shell.h"

namespace {
TrayShell* chosenShell = nullptr;
}

TrayShell& trayShell()
{
    return chosenShell ? *chosenShell : systemTrayShell();
}

void setTrayShell(TrayShell* shell)
{
    chosenShell = shell;
}
