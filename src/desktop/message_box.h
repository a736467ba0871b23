#pragma once
#include <QString>

// Shows text in a modal error box (critical icon, one OK button, the platform's own caption) when
// an interactive desktop is at hand; otherwise (a service, no display, and on Linux always under
// the offscreen or minimal platform or without a QApplication) the text goes to the warning
// channel and nothing blocks.
void showMessageBox(const QString& text);
