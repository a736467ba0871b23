#pragma once
// An application object for tests that need the event loop, and a bounded wait on a condition.
#include <functional>

// Creates a QCoreApplication on first use when no application object exists yet.
void ensureApplication();

// Processes events until condition() holds or timeoutMs have passed; returns condition().
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
