#include "desktop/message_box.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QtGlobal>

namespace {
bool hasGraphicalPlatform()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}
}

void showMessageBox(const QString& text)
{
    if (hasGraphicalPlatform())
        QMessageBox::critical(nullptr, QString(), text);
    else
        qWarning("%s", qUtf8Printable(text));
}
