// regbridge's receive path: every block read from the connection that signalled data is taken as
// a short block, a text report or the answer to the request it names.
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
    // A burst longer than one block is read to its end now: bytes left waiting would put every
    // later answer behind stale ones. Each further round takes at least one waiting byte.
    do {
        if (!currentSocket)
            return;
        recvLength = currentSocket->readSocketBlock(recvBuf, kBufferSize);
        handleBlock(currentSocket.data());
    } while (currentSocket && currentSocket->bytesAvailable() > 0);
}

void ModbusDriver::handleBlock(const QObject* connection)
{
    if (recvLength < kMinimumAnswer) {
        ++counters.shortBlocks;
        if (++shortReads > kShortReadLimit) {
            setStateVariable(1.0);
            shortReads = 0;
        }
        return;
    }
    shortReads = 0;
    if (isTextReport(recvBuf)) {
        cursor = recvBuf[0];
        storeMessage(*rtdb, composeTextReport(recvBuf, recvLength, QDateTime::currentDateTime()));
        return;
    }
    handleAnswer(connection);
}

void ModbusDriver::handleAnswer(const QObject* connection)
{
    if (recvBuf[0] >= requestCount)
        return;
    copyToMonitor(CopyReceived);
    // Only the answer to a request sent with this byte 0, on this connection and with the same
    // function code, is decoded and moves the cursor on; anything else (a write echo, an
    // exception, a block on another connection) leaves everything as it was.
    const int index = sentRequests.match(recvBuf, connection);
    if (index < 0 || index >= requestCount)
        return;
    noteAnswer();
    ++counters.answersAccepted;
    if (shouldDecode(recvBuf, options))
        decodeResponse(plan.at(index), recvBuf, recvLength,
                       [this](int variable, double value) { rtdb->setValue(0, variable, value); });
    cursor = index + 1;
    waitTicks = 0;
}
