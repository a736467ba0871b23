#pragma once
// The application object: the driver, the poll clock, the monitor listener and, in regbridge and
// regbridge-early, the device listener. Everything runs on its one event-loop thread.
#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <memory>

#include "driver/monitor_channel.h"
#include "modbus/build_options.h"
#include "platform/service_manager.h"

class PollClock;
class QTimer;
class ClientSocket;
class QTcpSocket;
class SimpleServer;
class DriverBase;
class ModbusDriver;
namespace lw { class ModbusDriver; }

class LinkDrive : public QApplication {
    Q_OBJECT
public:
    // Interval used when the configured cycTime is below 1 ms.
    static constexpr int kFallbackCycleMs = 1000;

    LinkDrive(int& argc, char** argv, Build build);
    ~LinkDrive() override;

    // A quit signal came while the configuration was loaded: the driver went no further (no
    // listener, no timer) and is to end at once.
    bool quitDuringStart() const { return stoppedAtStart; }

    void sendToMonitor(const MonitorRecord& record);
    // Leaves the event loop: device data and ticks stop reaching the driver first.
    void quitDriver();

public slots:
    void freshRun();
    void newConnect(QTcpSocket* socket);
    void clientConnect(ClientSocket* socket);
    // A device connection's events, named by the connection itself: asking which object sent a
    // signal costs a walk over every connection's link to the driver.
    void readyRead(ClientSocket* socket);
    void connectionClosed(ClientSocket* socket);
    void readyReadRun();

private:
    void init(const QString& exePath);
    void logStartup(int interval);
    void startStatusLines();
    void logStatus();

    const Build build;
    PollClock* pollTimer = nullptr;  // every tick reaches freshRun()
    QTimer* statusTimer = nullptr;
    QElapsedTimer sinceStatus;
    SimpleServer* monitorServer = nullptr;
    SimpleServer* deviceServer = nullptr;
    std::unique_ptr<DriverBase> driver;
    ModbusDriver* master = nullptr;          // regbridge, regbridge-early
    lw::ModbusDriver* variant = nullptr;     // regbridge-lw
    MonitorChannel monitorChannel;  // holds monitorSocket
    ServiceWatchdog watchdog;       // alive while the poll ticks come
    QString configName;
    QString configDir;
    bool stoppedAtStart = false;
};
