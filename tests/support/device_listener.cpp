#include "support/device_listener.h"

DeviceListener::DeviceListener()
{
    listen(QHostAddress::LocalHost, 0);
}

void DeviceListener::incomingConnection(qintptr socketDescriptor)
{
    accepted << new ClientSocket(socketDescriptor, this);
}
