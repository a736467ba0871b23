#pragma once
// The monitor port the settings give, as the drivers open it and the tools name it.
#include <QtGlobal>

#include "config/device_config.h"

constexpr qint64 kMonitorPortOffset = 5002;

// rmtPort + 5002, low 16 bits: a listener takes the low 16 bits of the port it is given. Computed
// wide, so that no rmtPort overflows.
quint16 monitorPort(const DeviceConfig& config);
