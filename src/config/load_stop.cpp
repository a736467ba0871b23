/*
 * Holds one process-wide stop question; while none is set, the answer is false.
 */
#include "config/load_stop.h"

namespace {
LoadStopCheck stopCheck = nullptr;
}

void setLoadStopCheck(LoadStopCheck check) { stopCheck = check; }

bool loadStopRequested() { return stopCheck && stopCheck(); }
