#include "app/driver_main.h"

#include <QMenu>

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

// Qt's own event dispatcher costs less per tick and per answer than the glib one; whoever sets
// QT_NO_GLIB (empty for glib) chooses for themselves.
void choosePlainEventDispatcher()
{
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
}

}  // namespace

int runDriver(int argc, char** argv, Build build)
{
    chooseHeadlessPlatform();
    choosePlainEventDispatcher();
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
