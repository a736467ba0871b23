#include "desktop/error_box.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

// On Linux the desktop is reached through Qt: without a QApplication, or under the offscreen or
// minimal platform, there is none.
namespace {
bool hasGraphicalPlatform()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}
}  // namespace

bool showErrorBox(const std::string& text)
{
    if (!hasGraphicalPlatform())
        return false;
    QMessageBox::critical(nullptr, QString(), QString::fromStdString(text));
    return true;
}
