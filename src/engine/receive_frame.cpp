// regbridge's receive path: one block from the connection that signalled data, taken as a short
// block, a text report or the answer to the plan entry its byte 0 names.
#include <QDateTime>

#include "engine/modbus_driver.h"
#include "modbus/decode.h"
#include "modbus/text_report.h"
#include "net/client_socket.h"

namespace {
constexpr int kMinimumAnswer = 10;
constexpr int kShortReadLimit = 3;  // the fourth short block in a row sets stateVar
}  // namespace

void ModbusDriver::receiveFrame()
{
    if (!currentSocket)
        return;
    const int n = currentSocket->readSocketBlock(recvBuf, kBufferSize);
    recvLength = n;
    if (n < kMinimumAnswer) {
        if (++shortReads > kShortReadLimit) {
            rtdb->setValue(0, config.stateVar, 1.0);
            shortReads = 0;
        }
        return;
    }
    shortReads = 0;
    cursor = recvBuf[0];
    if (isTextReport(recvBuf)) {
        storeMessage(*rtdb, composeTextReport(recvBuf, n, QDateTime::currentDateTime()));
        return;
    }
    if (cursor >= requestCount)
        return;
    copyToMonitor(CopyReceived);
    if (shouldDecode(recvBuf, options))
        decodeResponse(plan.at(cursor), recvBuf, n,
                       [this](int index, double value) { rtdb->setValue(0, index, value); });
    ++cursor;
    waitTicks = 0;
}
