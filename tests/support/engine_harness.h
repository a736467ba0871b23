#pragma once
// A regbridge engine under test: a ModbusDriver on a private store section, a loopback device
// listener whose connections the driver polls, and for each device the peer socket that plays
// the device. Monitor copies and quit requests are recorded instead of going to an application.
#include <QByteArray>
#include <QString>
#include <QTcpSocket>
#include <memory>
#include <vector>

#include "engine/modbus_driver.h"
#include "modbus/build_options.h"
#include "support/device_listener.h"

// Plan entries and frames as the tests write them.
PollSlot slotOf(DataTypeCode type, int offset, int index);
PollRequest requestOf(RegCode reg, int add, int quantity, const QVector<PollSlot>& slotList, int id = 1);
// entries requests; entry i reads one Word from holding register 10 * i into variable i.
Plan wordPlan(int entries);
// The 12-byte read request of plan entry `index` as the driver sends it.
QByteArray readRequestFrame(int index, const PollRequest& request);
// A device's answer to `request`: its bytes 0-4, then lengthByte, the unit and function of the
// request, the byte count and `data`.
QByteArray answerTo(const QByteArray& request, const QByteArray& data, int lengthByte = 6);
// A text report block: tag in byte 0, function 0x30, the text length in byte 12, the text.
QByteArray textReport(int tag, const QByteArray& text);
RegisterPoint writePointOf(RegCode reg, int add, int index, int id = 1);

class EngineHarness {
public:
    explicit EngineHarness(Build build = Build::Regbridge);
    ~EngineHarness();
    EngineHarness(const EngineHarness&) = delete;
    EngineHarness& operator=(const EngineHarness&) = delete;

    void setPlan(const Plan& plan);  // requestCount follows

    // A device connects in; the driver polls it from the next tick on and hears of its closing
    // as from the application (onConnectionClosed). Returns the device's number, from 0.
    int connectDevice();
    // The same for a connection that some other client opens to devicePort(): waits for it to be
    // accepted. Such a device has no peer() here.
    int adoptDevice();
    quint16 devicePort() const { return listener.port(); }
    QTcpSocket& peer(int device) { return *devices.at(std::size_t(device)).peer; }
    ClientSocket* socket(int device) const { return devices.at(std::size_t(device)).socket; }

    // The driver sends plan entry `index` at a tick (its cursor is put there first) on the first
    // connection, which must be the device's; the device takes the request. Only answers to
    // requests sent are taken.
    void poll(int device, int index);
    // Waits (bounded) until at least count bytes reached the device, and returns all that did.
    QByteArray take(int device, int count);
    // What has reached the device by now, possibly nothing.
    QByteArray arrived(int device);
    // The device sends bytes; once the driver's end holds them all, the driver handles one block
    // from that connection, as the application does on readyRead.
    void deliver(int device, const QByteArray& bytes);
    // The driver reads from the device's connection while it sends nothing (an empty block).
    void deliverNothing(int device);
    // Once a whole Modbus TCP frame (as its length field counts it) waits on the device's
    // connection, the driver handles one block from it. False when none came in time.
    bool receiveAnswer(int device);

    // Monitor copies of one kind recorded so far.
    int copies(MonitorRecord::Kind kind) const;
    QByteArray lastCopy(MonitorRecord::Kind kind) const;

    RtdbView& store() { return *driver.rtdb; }

    const QString section;
    ModbusDriver driver;
    std::vector<MonitorRecord> monitor;
    int quitCalls = 0;

private:
    struct Device {
        std::unique_ptr<QTcpSocket> peer;
        QPointer<ClientSocket> socket;
    };
    int adopt(std::unique_ptr<QTcpSocket> peer);

    DeviceListener listener;
    std::vector<Device> devices;
};
