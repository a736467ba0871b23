/*
 * Wraps the monitor port at 16 bits: an rmtPort of 60535 gives 1.
 */
#include "config/ports.h"

quint16 monitorPort(const DeviceConfig& config)
{
    return quint16((qint64(config.rmtPort) + kMonitorPortOffset) & 0xFFFF);
}
