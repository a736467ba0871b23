#pragma once
// The protocol-neutral part of the driver object: configuration and point lists, the store,
// the frame buffers, the monitor copy and the control service shared by every build.
#include <QByteArray>
#include <QString>
#include <array>
#include <functional>
#include <memory>

#include "config/device_config.h"
#include "config/register_map.h"
#include "driver/driver_counters.h"
#include "modbus/monitor_record.h"
#include "modbus/value_list.h"
#include "rtdb/rtdb_view.h"

class DriverBase {
public:
    static constexpr int kBufferSize = 1024;
    // Arguments of copyToMonitor: a copy of the block just received, or of the frame just sent.
    enum MonitorCopy { CopyReceived = 3, CopySent = 4 };

    // Attaches the store (the programs use "RAMRT") and, when that succeeded, resets the
    // control area: index -1, empty text, flag 0.
    explicit DriverBase(const QString& sectionName = QString::fromLatin1(rtdb::kSectionName));
    virtual ~DriverBase();
    DriverBase(const DriverBase&) = delete;
    DriverBase& operator=(const DriverBase&) = delete;

    virtual void runCycle() {}
    virtual quint8 checksum(const unsigned char* data, int len) const;
    virtual void loadConfiguration(const QString& directory, const QString& baseName) = 0;

    // Copies recvBuf (CopyReceived) or sendBuf (CopySent) into monitorRecord and hands it to
    // the monitor sink; any other kind does nothing.
    void copyToMonitor(int kind);
    void quitApplication();
    // Writes the communication state into the variable stateVar names; a device file without a
    // stateVar element names none, and nothing is written.
    void setStateVariable(double value);

    // Where monitor records go (the application's monitor connection), and what quitting does.
    void setMonitorSink(std::function<void(const MonitorRecord&)> sink) { monitorSink = std::move(sink); }
    void setQuitHandler(std::function<void()> handler) { quitHandler = std::move(handler); }

    // The control service: "EXIT" quits whatever the flag says; a pending request (flag 1) whose
    // write point exists is consumed with a warning when its text holds a piece that is not a
    // control value, else handed to sendControlWrite and consumed unless that returns 0.
    void serviceControl();
    // The values of the request's text. 1: written, consumed; 0: not written, left pending;
    // -1: no frame applies (no values, a register type without a write), consumed with a warning.
    virtual int sendControlWrite(const RegisterPoint& point, const ValueList& values) = 0;
    // The first write point with that index, in file order.
    bool findWritePoint(int index, RegisterPoint& point) const;

    // For the log: where the devices are ("device port 502", "device 10.0.0.5:502") and the
    // connections now ("connections 2", "connection connected").
    virtual QString deviceSide() const = 0;
    virtual QString connectionStatus() const = 0;
    // The counts since the last call; they start anew.
    DriverCounters takeCounters();

    MonitorGreeting monitorGreeting{};
    qint32 requestCount = 0;
    DeviceConfig config;
    RegisterMap points;   // writePoints in file order, readPoints sorted by address
    MonitorRecord monitorRecord;
    quint8 recvBuf[kBufferSize] = {};
    quint8 sendBuf[kBufferSize] = {};
    int sentLength = 0;
    int recvLength = 0;
    std::unique_ptr<RtdbView> rtdb;
    DriverCounters counters;

private:
    std::function<void(const MonitorRecord&)> monitorSink;
    std::function<void()> quitHandler;
};
