#pragma once
// A bounded wait that processes events as they come, for tests that go through many exchanges
// with a device on loopback (waitUntil looks only every 10 ms).
#include <functional>

// Processes events until condition() holds or timeoutMs have passed; returns condition().
bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
