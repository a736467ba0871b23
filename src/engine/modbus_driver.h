#pragma once
// The Modbus master of regbridge and regbridge-early: devices connect in, and every tick of the
// poll timer sends at most one planned read request on the first live connection.
#include <QList>
#include <QPointer>

#include "config/poll_plan.h"
#include "driver/driver_base.h"
#include "driver/sent_requests.h"
#include "modbus/build_options.h"

class ClientSocket;

class ModbusDriver : public DriverBase {
public:
    explicit ModbusDriver(const BuildOptions& options,
                          const QString& sectionName = QString::fromLatin1(rtdb::kSectionName));

    void loadConfiguration(const QString& directory, const QString& baseName) override;
    void runCycle() override;
    int sendControlWrite(const RegisterPoint& point, const ValueList& values) override;
    // Reads every byte waiting on currentSocket, one block of at most 1024 bytes at a time, and
    // handles each block as it is read.
    void receiveFrame();

    // Connection bookkeeping: a new device connection is polled from the next tick on; a closed
    // one leaves the list (only that one) and is freed once nothing refers to it.
    void addConnection(ClientSocket* socket);
    void onConnectionClosed(ClientSocket* socket);

    const BuildOptions options;
    QList<QPointer<ClientSocket>> connections;
    QPointer<ClientSocket> currentSocket;
    Plan plan;

    quint8 frameBuf[kBufferSize] = {};
    qint32 shortReads = 0;
    qint32 cursor = 0;
    qint32 lastSent = 1;
    qint32 waitTicks = 0;
    SentRequests sentRequests;  // what the answers are matched to

private:
    void handleBlock();
    void handleAnswer();
};
