// regbridge-lw's control writes with the standard Modbus write functions.
#include <cstring>

#include "lw_engine/lw_driver.h"
#include "modbus/lw_write_frames.h"
#include "net/qsocket_client.h"

int lw::ModbusDriver::sendControlWrite(const RegisterPoint& point, const ValueList& values)
{
    const WriteFrame frame = buildControlWrite(point, values);
    if (frame.bytes.isEmpty())
        return -1;
    // Only a frame written to the connected device consumes the request.
    if (!deviceClient || deviceClient->connectionState() != QAbstractSocket::ConnectedState)
        return 0;
    const int length = int(qMin<qsizetype>(frame.bytes.size(), kBufferSize));
    std::memcpy(frameBuf, frame.bytes.constData(), std::size_t(length));
    if (deviceClient->sendBlock(reinterpret_cast<const char*>(frameBuf), length) != length)
        return 0;
    if (frame.awaitsAnswer)
        awaitingAnswer = true;
    std::memcpy(sendBuf, frameBuf, std::size_t(length));
    sentLength = length;
    copyToMonitor(CopySent);
    return 1;
}
