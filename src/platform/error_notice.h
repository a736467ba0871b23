#pragma once
// The driver's one error dialog (the store cannot be attached) is raised through here, so that the
// layers below the desktop need no window system: the program installs the message box at start;
// until then, and in the tools, the text goes to the warning channel.
#include <QString>

using ErrorNoticeHandler = void (*)(const QString& text);

void setErrorNoticeHandler(ErrorNoticeHandler handler);
void showErrorNotice(const QString& text);
