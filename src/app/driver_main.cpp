#include "app/driver_main.h"

#include <QMenu>
#ifdef Q_OS_LINUX
#include <qpa/qwindowsysteminterface.h>

#include "platform/epoll_dispatcher.h"
#endif

#include "app/link_drive.h"
#include "app/tray_icon.h"
#include "app/tray_picture.h"
#include "config/load_stop.h"
#include "desktop/message_box.h"
#include "engine/modbus_driver.h"
#include "platform/open_files.h"
#include "platform/error_notice.h"
#include "process/log_lines.h"
#include "process/quit_signals.h"

namespace {

constexpr int kOwnFiles = 100;

// Without a display the driver runs on Qt's offscreen platform, as a service on a server.
void chooseHeadlessPlatform()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The event loop: without a window system the driver's own epoll loop, which costs the least per
// tick and per answer; on a desktop Qt's plain dispatcher, cheaper than the glib one. Whoever
// sets QT_NO_GLIB (empty for glib) chooses one of Qt's dispatchers for themselves.
void chooseEventDispatcher()
{
    if (qEnvironmentVariableIsSet("QT_NO_GLIB"))
        return;
    qputenv("QT_NO_GLIB", "1");
#ifdef Q_OS_LINUX
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform != "offscreen" && platform != "minimal")
        return;
    auto dispatcher = EpollEventDispatcher::create(
        [](QEventLoop::ProcessEventsFlags flags) { return QWindowSystemInterface::sendWindowSystemEvents(flags); });
    if (dispatcher)
        QCoreApplication::setEventDispatcher(dispatcher.release());
    else
        qWarning("No epoll event loop (%s): running on Qt's", qPrintable(qt_error_string(errno)));
#endif
}

}  // namespace

int runDriver(int argc, char** argv, Build build)
{
    chooseHeadlessPlatform();
    chooseEventDispatcher();
    installLogLines();
    // Every device connection holds a descriptor; room for the most the driver serves, its
    // listeners and its own files.
    raiseOpenFileLimit(ModbusDriver::kMaxConnections + kOwnFiles);
    catchQuitSignals();
    setLoadStopCheck(quitRequested);  // a quit signal also cuts the loading of the files short
    setErrorNoticeHandler(showMessageBox);
    int result;
    {
        LinkDrive app(argc, argv, build);
        if (app.quitDuringStart())
            return 0;
        handleQuitSignals(&app, [&app] { app.quitDriver(); });
        QMenu menu;
        menu.addAction(QStringLiteral("&Quit"), &app, &QCoreApplication::quit);
        TrayIcon tray(trayPicture(), QStringLiteral("regbridge Drive"), &menu, nullptr, nullptr);
        tray.show();
        QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, &QCoreApplication::quit);
        result = app.exec();
    }
    return result;
}
