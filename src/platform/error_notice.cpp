/*
 * Passes an error text to the installed handler, or to qWarning while there is none.
 */
#include "platform/error_notice.h"

#include <QtGlobal>

namespace {
ErrorNoticeHandler installed = nullptr;
}

void setErrorNoticeHandler(ErrorNoticeHandler handler) { installed = handler; }

void showErrorNotice(const QString& text)
{
    if (installed)
        installed(text);
    else
        qWarning("%s", qUtf8Printable(text));
}
