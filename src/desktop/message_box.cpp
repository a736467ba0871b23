/*
 * Falls back to the warning log when no box was shown.
 */
#include "desktop/message_box.h"

#include <QtGlobal>

#include "desktop/error_box.h"

void showMessageBox(const QString& text)
{
    if (!showErrorBox(text.toStdString()))
        qWarning("%s", qUtf8Printable(text));
}
