#pragma once
// The Modbus master of regbridge and regbridge-early: devices connect in, and every tick of the
// poll timer sends at most one planned read request on the first live connection.
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <optional>

#include "config/address_list.h"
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
    QString deviceSide() const override;
    QString connectionStatus() const override;
    int sendControlWrite(const RegisterPoint& point, const ValueList& values) override;
    // Reads every byte waiting on currentSocket, one block of at most 1024 bytes at a time, and
    // handles each block as it is read.
    void receiveFrame();
    // Handles the block in recvBuf (recvLength bytes) as one received on `connection`: a short
    // block, a text report or an answer.
    void handleBlock(const QObject* connection);

    static constexpr int kMaxConnections = kMaxDeviceConnections;

    // Connection bookkeeping: a new device connection is polled from the next tick on; a closed
    // one leaves the list (only that one) and is freed once nothing refers to it. A connection
    // from outside deviceAllow, or beyond kMaxConnections, is closed at once and freed: false.
    bool addConnection(ClientSocket* socket);
    void onConnectionClosed(ClientSocket* socket);
    // deviceAllow as the device file gives it; blank: connections from anywhere.
    void setDeviceAllow(const QString& text);
    // The head connection, silent for silentAfter seconds while others wait behind it, is
    // closed; the request it left unanswered is abandoned at the next visit.
    void closeSilentHead();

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
    void handleAnswer(const QObject* connection);
    void refuse(ClientSocket* socket, const QString& reason, bool overLimit);
    // The head's last accepted answer restarts its silence.
    void noteAnswer();

    std::optional<AddressList> deviceAllow;
    // Silence of the head connection: since it became head, since others wait behind it, or
    // since its last accepted answer, whichever came last.
    struct HeadWatch {
        QPointer<ClientSocket> head;
        bool othersWaited = false;
        QElapsedTimer quiet;
    } headWatch;
};
