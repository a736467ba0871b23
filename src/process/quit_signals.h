#pragma once
// SIGTERM, SIGINT and SIGHUP ask for the same quit as the tray menu's "&Quit". The handler only
// sets a flag and writes to a pipe; the quit itself runs in the event loop, or, during start-up,
// where start-up looks at the flag.
#include <QObject>
#include <functional>

// Catches the signals from now on; call it before start-up, so that a signal during start-up
// is not lost but acted on once the event loop runs.
void catchQuitSignals();
// Whether one of the signals has been caught since catchQuitSignals.
bool quitRequested();
// Calls onQuit in the event loop for every signal caught.
void handleQuitSignals(QObject* parent, std::function<void()> onQuit);
