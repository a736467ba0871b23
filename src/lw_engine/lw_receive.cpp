// regbridge-lw's receive path: every block read is copied to the monitor and decoded against
// the plan entry its byte 0 names.
#include "lw_engine/lw_driver.h"
#include "modbus/lw_decode.h"
#include "net/qsocket_client.h"

void lw::ModbusDriver::receiveFrame()
{
    if (!deviceClient || deviceClient->connectionState() != QAbstractSocket::ConnectedState)
        return;
    // More than one block's worth waiting is taken block by block; each round takes at least
    // one byte of what the client holds, so the loop ends.
    qint64 pending = deviceClient->pendingBytes();
    while (pending > 0) {
        awaitingAnswer = false;
        recvLength = deviceClient->receiveBlock(reinterpret_cast<char*>(recvBuf),
                                                int(qMin<qint64>(pending, kBufferSize)));
        if (recvLength <= 0)
            return;
        copyToMonitor(CopyReceived);
        if (recvBuf[0] < requestCount)
            decodeResponse(plan.at(recvBuf[0]), recvBuf, recvLength,
                           [this](int index, double value) { rtdb->setValue(0, index, value); });
        pending = deviceClient->pendingBytes();
    }
}
