#pragma once
// SIGTERM, SIGINT and SIGHUP ask for the same quit as the tray menu's "&Quit". The handler only
// writes to a pipe; the quit itself runs in the event loop.
#include <QObject>
#include <functional>

void installQuitSignals(QObject* parent, std::function<void()> onQuit);
