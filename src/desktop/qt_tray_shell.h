#pragma once
// The notification area through QSystemTrayIcon. Where no system tray exists it accepts nothing.
// Activations come back to the record's window as its callback message, carrying the shell's
// mouse message in lParam and the icon identifier in wParam.
#include <QHash>
#include <QPair>

#include "desktop/tray_shell.h"

class QSystemTrayIcon;

class QtTrayShell : public TrayShell {
public:
    bool notifyIcon(NotifyOperation operation, const NotifyIconData& data) override;

private:
    using Key = QPair<NativeHandle, std::uint32_t>;  // window, icon identifier
    struct Entry {
        QSystemTrayIcon* icon = nullptr;
        std::uint32_t callbackMessage = 0;
    };

    void apply(Entry& entry, const NotifyIconData& data);
    void activate(const Key& key, int reason);

    QHash<Key, Entry> entries;
};
