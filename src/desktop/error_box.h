#pragma once
// The layer's one error dialog, in plain C++: both sides build it without Qt.
#include <string>

// Shows the text (UTF-8) in a modal box with an error icon, one OK button and the platform's own
// caption, and returns true once the user has closed it. Returns false at once, showing nothing,
// when no interactive desktop is at hand (a service, no display).
bool showErrorBox(const std::string& text);
