#pragma once
// A regbridge-lw engine under test: its configuration in a temporary directory, the driver on a
// private store section, the monitor copies it makes, and ticks run by hand.
#include <QByteArray>
#include <QList>
#include <memory>

#include "lw_engine/lw_driver.h"
#include "modbus/monitor_record.h"
#include "support/lw_setup.h"
#include "support/temp_config.h"

class LwHarness {
public:
    LwHarness();
    ~LwHarness();  // removes the store section

    // Writes the configuration and loads it into a new driver, whose client's readyRead() then
    // reaches receiveFrame() when receiveWired is set.
    void load(const LwDeviceFile& file, const QList<LwPoint>& points, bool receiveWired = true);
    // The same with the points' attributes as the map spells them (attribute="value" pairs).
    void loadMap(const LwDeviceFile& file, const QStringList& pointAttributes, bool receiveWired = true);
    // A driver whose device configuration file is missing, so that it has no client.
    void loadWithoutDeviceFile();

    lw::ModbusDriver& driver() { return *engine; }
    bool clientConnected() const;
    // Processes events until the client is connected.
    bool waitConnected(int timeoutMs = 5000);

    // Runs one tick; returns the frames the driver sent during it (its monitor copies of kind 1).
    QList<QByteArray> tick();
    // Sends the next `entries` read requests, one a tick, each wait ended at once as if
    // answered; only answers to requests sent are decoded. Returns the frames sent.
    QList<QByteArray> sendWithoutWaiting(int entries);
    // Ticks, processing events after each one for up to pumpMs, until condition() holds;
    // returns condition(). The events after a tick stop early once an answer has arrived.
    bool tickUntil(const std::function<bool()>& condition, int maxTicks, int pumpMs = 50);

    double value(int index) const;
    void setValue(int index, double value);
    double stateVar() const;
    // Posts a control request: index and text, then the flag 1, as the host does.
    void postControl(int index, const QByteArray& text);
    int controlFlag() const;

    QList<MonitorRecord> records;  // every monitor copy, in order
    int quitRequests = 0;          // the driver's quitApplication() calls
    TempConfigDir dir;

private:
    void create();

    QString section;
    std::unique_ptr<lw::ModbusDriver> engine;
};

// The frame a monitor record carries.
QByteArray recordFrame(const MonitorRecord& record);
