// regbridge's control writes: the values of the host's request to the point's register, on the
// connection in service.
#include <QtGlobal>
#include <cstring>

#include "engine/modbus_driver.h"
#include "modbus/write_frames.h"
#include "net/client_socket.h"

int ModbusDriver::sendControlWrite(const RegisterPoint& point, const ValueList& values)
{
    // Only a live connection takes the write; otherwise the request stays pending.
    if (connections.isEmpty() || !currentSocket
        || currentSocket->state() != QAbstractSocket::ConnectedState)
        return 0;
    if (values.isEmpty())
        return -1;
    const QByteArray frame = buildControlWrite(point, values);
    const int length = int(qMin<qsizetype>(frame.size(), kBufferSize));
    std::memcpy(frameBuf, frame.constData(), std::size_t(length));
    // A connection the kernel no longer takes frames on (reset by the device before its closing
    // has been handled) leaves the request pending, as one that is not connected does.
    if (currentSocket->writeSocketBlock(frameBuf, length) != length)
        return 0;
    std::memcpy(sendBuf, frameBuf, std::size_t(length));
    sentLength = length;
    copyToMonitor(CopySent);
    return 1;
}
