/*
 * Turns notification-area records into QSystemTrayIcon objects, held in a table under window and
 * icon identifier. Requests add, change or remove an entry; in the other direction an activation
 * is looked up under the same key, translated to a mouse message and sent synchronously to the
 * window. Both directions use the same table, so a window's handler can change or delete the entry
 * whose activation is still running.
 */
#include "desktop/qt_tray_shell.h"

#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "desktop/icon_objects.h"
#include "desktop/window_messages.h"

namespace {

// The shell's mouse message for a Qt activation; 0 for none.
std::intptr_t mouseMessageFor(int reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger: return ShellMouse::LeftButtonUp;
    case QSystemTrayIcon::DoubleClick: return ShellMouse::LeftButtonDoubleClick;
    case QSystemTrayIcon::Context: return ShellMouse::ContextMenu;
    case QSystemTrayIcon::MiddleClick: return ShellMouse::MiddleButtonUp;
    default: return 0;
    }
}

}  // namespace

TrayShell& systemTrayShell()
{
    static QtTrayShell systemTray;
    return systemTray;
}

bool QtTrayShell::notifyIcon(NotifyOperation operation, const NotifyIconData& data)
{
    const Key key(data.hWnd, data.uID);
    auto found = entries.find(key);
    switch (operation) {
    case NotifyOperation::Add:
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            return false;
        // A repeated Add for the same key reuses the icon, so there is no second icon and no
        // second connection that would report each click twice.
        if (found == entries.end()) {
            found = entries.insert(key, Entry{new QSystemTrayIcon, 0});
            // The icon is also the connection's context, so the connection ends with it. The
            // lambda holds the key, not the entry, because Delete removes the entry before the
            // icon itself is destroyed.
            QObject::connect(found->icon, &QSystemTrayIcon::activated, found->icon,
                             [this, key](QSystemTrayIcon::ActivationReason reason) {
                                 activate(key, reason);
                             });
        }
        apply(*found, data);
        found->icon->show();
        return true;
    case NotifyOperation::Modify:
        if (found == entries.end())
            return false;
        apply(*found, data);
        return true;
    case NotifyOperation::Delete:
        if (found == entries.end())
            return false;
        found->icon->hide();
        // Later, as the request may come from inside one of its own activations.
        found->icon->deleteLater();
        entries.erase(found);
        return true;
    }
    return false;
}

void QtTrayShell::apply(Entry& entry, const NotifyIconData& data)
{
    // Only flagged fields are taken over: a record with uFlags 4 (Tip) changes the tooltip and
    // leaves the icon and callback message alone.
    if (data.uFlags & NotifyIconData::Message)
        entry.callbackMessage = data.uCallbackMessage;
    if (data.uFlags & NotifyIconData::Icon)
        entry.icon->setIcon(QIcon(QPixmap::fromImage(iconImage(data.hIcon))));
    // The length is bounded because a tip may fill all 64 bytes without a terminating zero.
    if (data.uFlags & NotifyIconData::Tip)
        entry.icon->setToolTip(
            QString::fromLocal8Bit(data.szTip, qstrnlen(data.szTip, NotifyIconData::kTipSize)));
}

void QtTrayShell::activate(const Key& key, int reason)
{
    const auto found = entries.constFind(key);
    const std::intptr_t mouseMessage = mouseMessageFor(reason);
    if (found == entries.constEnd() || !found->callbackMessage || !mouseMessage)
        return;
    // The handler may delete this entry during the call, so found must not be used afterwards.
    sendWindowMessage(key.first, NativeMessage{found->callbackMessage, key.second, mouseMessage});
}
