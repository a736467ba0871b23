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

QString ModbusDriver::deviceSide() const
{
    return QStringLiteral("device port %1").arg(config.iPort & 0xFFFF);
}

QString ModbusDriver::connectionStatus() const
{
    int live = 0;
    for (const QPointer<ClientSocket>& socket : connections)
        if (socket)
            ++live;
    return QStringLiteral("connections %1").arg(live);
}
