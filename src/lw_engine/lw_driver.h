#pragma once
// The Modbus master of regbridge-lw: one outgoing connection to ipAddress:iPort, re-opened at the
// poll ticks while it is down, the plan taken strictly in order, standard write functions.
#include <memory>

#include "config/lw_plan.h"
#include "driver/driver_base.h"
#include "driver/sent_requests.h"

class QSocketClient;

namespace lw {

class ModbusDriver : public DriverBase {
public:
    explicit ModbusDriver(const QString& sectionName = QString::fromLatin1(rtdb::kSectionName));
    ~ModbusDriver() override;

    void loadConfiguration(const QString& directory, const QString& baseName) override;
    void runCycle() override;
    QString deviceSide() const override;
    QString connectionStatus() const override;
    int sendControlWrite(const RegisterPoint& point, const ValueList& values) override;
    void receiveFrame();
    // Handles the block in recvBuf (recvLength bytes, at least 1) as read from the device
    // connection: the monitor copy, then the decoding of an answer.
    void handleBlock();

    // Null when the device configuration file failed to read: nothing is then sent, read or
    // re-opened.
    std::unique_ptr<QSocketClient> deviceClient;
    bool ipAddress2Set = false;  // ipAddress2 has 5 or more characters: no re-connection
    bool ipAddressSet = false;   // ipAddress has 5 or more characters
    Plan plan;

    quint8 frameBuf[kBufferSize] = {};
    qint32 cursor = 0;
    bool awaitingAnswer = false;
    qint32 waitTicks = 0;
    SentRequests sentRequests;  // what the answers are matched to
};

}  // namespace lw
