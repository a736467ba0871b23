#pragma once
// Loading the configuration gives way to a quit: a program that can be asked to quit while it
// starts names the question here, and the file reader asks it before it opens a file and every
// few thousand elements while it reads one. Unset, a file is always read to its end.

// Returns true once the program is to stop.
using LoadStopCheck = bool (*)();

void setLoadStopCheck(LoadStopCheck check);
bool loadStopRequested();
