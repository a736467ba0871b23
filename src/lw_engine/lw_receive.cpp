// regbridge-lw's receive path: every block read is copied to the monitor and decoded against
// the request it answers.
#include "lw_engine/lw_driver.h"
#include "modbus/frame_layout.h"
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
        handleBlock();
        pending = deviceClient->pendingBytes();
    }
}

void lw::ModbusDriver::handleBlock()
{
    copyToMonitor(CopyReceived);
    // Any block ends the wait; only the answer to a request sent with this byte 0 and the same
    // function code is decoded, against that request.
    const int index = recvLength > mbap::kFunction ? sentRequests.match(recvBuf, deviceClient.get()) : -1;
    // For the status line: a block shorter than a read answer's header is short.
    if (recvLength < mbap::kAnswerData)
        ++counters.shortBlocks;
    else if (index >= 0 && index < requestCount)
        ++counters.answersAccepted;
    if (index >= 0 && index < requestCount)
        decodeResponse(plan.at(index), recvBuf, recvLength,
                       [this](int variable, double value) { rtdb->setValue(0, variable, value); });
}
