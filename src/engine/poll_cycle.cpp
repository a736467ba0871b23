// One tick of regbridge's poll timer: the control service, then at most one read request on the
// first live connection, with one cursor shared by all connections and a three-tick wait.
#include <cstring>

#include "engine/modbus_driver.h"
#include "modbus/frame_layout.h"
#include "modbus/frames.h"
#include "net/client_socket.h"

void ModbusDriver::runCycle()
{
    serviceControl();
    closeSilentHead();
    // The walk goes over the list as it stood at the start of the tick.
    const QList<QPointer<ClientSocket>> visit = connections;
    for (const QPointer<ClientSocket>& socket : visit) {
        if (!socket)
            continue;
        currentSocket = socket;
        serviceControl();
        std::memset(recvBuf, 0, sizeof recvBuf);
        std::memset(sendBuf, 0, sizeof sendBuf);

        if (waitTicks == 3) {
            waitTicks = 0;
            ++cursor;  // the outstanding request is abandoned
            ++counters.answersAbandoned;
        } else if (lastSent == cursor) {
            ++waitTicks;
            return;
        }
        if (cursor >= requestCount)
            cursor = 0;
        if (requestCount == 0)
            continue;

        lastSent = cursor;
        // A request of no known register type sends nothing and is waited out as unanswered.
        if (!buildReadRequest(frameBuf, plan.at(cursor), cursor))
            continue;
        std::memcpy(sendBuf, frameBuf, kReadRequestSize);
        sentLength = kReadRequestSize;
        if (socket->writeSocketBlock(sendBuf, sentLength) == sentLength) {
            sentRequests.record(cursor, frameBuf[mbap::kFunction], socket);
            ++counters.requestsSent;
            copyToMonitor(CopySent);
        }
    }
}
