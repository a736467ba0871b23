#include "engine/modbus_driver.h"

#include "net/client_socket.h"

namespace {
constexpr quint8 kGreetingBuild = 0;  // greeting byte 4: regbridge
}

ModbusDriver::ModbusDriver(const BuildOptions& options, const QString& sectionName)
    : DriverBase(sectionName), options(options)
{
}

void ModbusDriver::loadConfiguration(const QString& directory, const QString& baseName)
{
    if (!readDeviceFile(directory, baseName, config))
        return;
    setDeviceAllow(config.deviceAllow);
    loadRegisterMap(directory, baseName, config.frameLen, options, points, plan);
    requestCount = plan.size();
    monitorGreeting = ::monitorGreeting(config, requestCount, kGreetingBuild);
}
