// One tick of regbridge-lw's poll timer: keep the device connection open, report it in stateVar,
// service the control request and send at most one read request, strictly in plan order.
#include <cstring>

#include "lw_engine/lw_driver.h"
#include "net/qsocket_client.h"

namespace {
constexpr int kWaitTicks = 3;
constexpr qint64 kAttemptSpacingMs = 1000;  // a new connection attempt no sooner after the last
}

void lw::ModbusDriver::runCycle()
{
    const bool connected = deviceClient && deviceClient->connectionState() == QAbstractSocket::ConnectedState;
    if (deviceClient && ipAddressSet && !ipAddress2Set && !connected) {
        setStateVariable(0.0);
        serviceControl();
        // An attempt under way is left to end by itself; a device that is away is tried once a
        // second at most, however short the tick.
        if (!deviceClient->attemptUnderWay() && deviceClient->sinceAttemptStart() >= kAttemptSpacingMs) {
            deviceClient->closeConnection();
            // What went out on the connection that was lost is answered there or not at all.
            sentRequests = SentRequests();
            deviceClient->openConnection(config.ipAddress, config.iPort);
        }
        return;
    }
    // stateVar tells the truth also where nothing re-opens the connection.
    setStateVariable(connected ? 1.0 : 0.0);
    serviceControl();
    if (requestCount == 0)
        return;
    if (awaitingAnswer) {
        if (++waitTicks == kWaitTicks) {
            waitTicks = 0;
            awaitingAnswer = false;
            ++counters.answersAbandoned;
        }
        return;
    }
    if (cursor >= requestCount)
        cursor = 0;
    const PollRequest& request = plan.at(cursor);
    std::memcpy(sendBuf, request.requestFrame.data(), request.requestFrame.size());
    sentLength = int(request.requestFrame.size());
    // A request of no known register type has no read function: nothing is sent for it.
    int written = 0;
    if (connected && request.regCode != RegUnknown)
        written = deviceClient->sendBlock(reinterpret_cast<const char*>(sendBuf), sentLength);
    if (written == sentLength) {
        sentRequests.record(cursor, request.regCode, deviceClient.get());
        ++counters.requestsSent;
        copyToMonitor(CopySent);
    }
    ++cursor;
    awaitingAnswer = true;
}
