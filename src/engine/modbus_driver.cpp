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
    loadRegisterMap(directory, baseName, config.frameLen, options, points, plan);
    requestCount = plan.size();
    monitorGreeting = ::monitorGreeting(config, requestCount, kGreetingBuild);
}

void ModbusDriver::addConnection(ClientSocket* socket)
{
    connections.append(socket);
}

void ModbusDriver::onConnectionClosed(ClientSocket* socket)
{
    connections.removeAll(socket);
    // Nothing else refers to a closed connection once it is out of the list; currentSocket
    // becomes null when the object goes.
    socket->deleteLater();
}
