#include "driver/modbus_driver.h"

#include "net/client_socket.h"

ModbusDriver::ModbusDriver(const BuildOptions& options, const QString& sectionName)
    : DriverBase(sectionName), options(options)
{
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
