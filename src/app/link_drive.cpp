#include "app/link_drive.h"

#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "config/ports.h"
#include "driver/log_text.h"
#include "engine/modbus_driver.h"
#include "lw_engine/lw_driver.h"
#include "net/client_socket.h"
#include "net/qsocket_client.h"
#include "net/simple_server.h"
#include "platform/poll_clock.h"
#include "process/exe_path.h"
#include "process/quit_signals.h"

LinkDrive::LinkDrive(int& argc, char** argv, Build build)
    : QApplication(argc, argv), build(build)
{
    if (build == Build::Lw) {
        auto created = std::make_unique<lw::ModbusDriver>();
        variant = created.get();
        driver = std::move(created);
    } else {
        auto created = std::make_unique<ModbusDriver>(BuildOptions::forBuild(build));
        master = created.get();
        driver = std::move(created);
    }
    driver->setMonitorSink([this](const MonitorRecord& record) { sendToMonitor(record); });
    driver->setQuitHandler([this] { quitDriver(); });

    pollTimer = new PollClock(this);
    connect(pollTimer, &PollClock::tick, this, &LinkDrive::freshRun);
    init(executablePath(argc > 0 ? QByteArray(argv[0]) : QByteArray(), applicationFilePath()));
}

LinkDrive::~LinkDrive()
{
    // Connections and listeners go before the driver that points at them, without reporting
    // their closing to it.
    for (SimpleServer* server : {monitorServer, deviceServer}) {
        if (!server)
            continue;
        for (ClientSocket* socket : server->findChildren<ClientSocket*>(Qt::FindDirectChildrenOnly))
            socket->disconnect();
        for (QTcpSocket* socket : server->findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly))
            socket->disconnect();
    }
    delete monitorServer;
    delete deviceServer;
}

void LinkDrive::init(const QString& exePath)
{
    const ConfigLocation location = splitExecutablePath(exePath);
    configDir = location.directory;
    configName = location.baseName;
    driver->loadConfiguration(configDir, configName);
    if (quitRequested()) {
        qInfo("Asked to quit while starting: the driver ends before it listens or polls");
        stoppedAtStart = true;
        return;
    }

    const DeviceConfig& config = driver->config;
    const QString monitorAddress = config.monitorAddress.trimmed();
    monitorServer = new SimpleServer(monitorPort(config), this, SimpleServer::Serves::Monitor,
                                     monitorAddress.isEmpty() ? QHostAddress(QHostAddress::Any)
                                                              : QHostAddress(monitorAddress));
    connect(monitorServer, &SimpleServer::newMonitor, this, &LinkDrive::newConnect);
    if (master) {
        deviceServer = new SimpleServer(config.iPort, this, SimpleServer::Serves::Devices);
        connect(deviceServer, &SimpleServer::newConnect, this, &LinkDrive::clientConnect);
    }
    if (variant && variant->deviceClient)
        connect(variant->deviceClient.get(), &QSocketClient::readyRead, this, &LinkDrive::readyReadRun);

    int interval = config.cycTime;
    if (interval < 1) {
        qWarning("cycTime %d is below 1 ms: polling every %d ms instead", config.cycTime, kFallbackCycleMs);
        interval = kFallbackCycleMs;
    }
    pollTimer->start(interval);
    if (watchdog.intervalMs() > 0 && 2 * qint64(interval) > watchdog.intervalMs())
        qWarning("Polling every %d ms is more than half the watchdog interval of %lld ms: the service "
                 "manager will take the driver for hung (raise WatchdogSec)", interval, watchdog.intervalMs());
    logStartup(interval);
    startStatusLines();
    // Under a service manager: the listeners exist and the timer runs.
    servicemanager::notify("READY=1");
}

void LinkDrive::logStartup(int interval)
{
    StartupFacts facts;
    facts.program = buildName(build);
    facts.directory = configDir;
    facts.name = configName;
    facts.readPoints = driver->points.readPoints.size();
    facts.writePoints = driver->points.writePoints.size();
    facts.requests = driver->requestCount;
    facts.devicePorts = driver->deviceSide();
    facts.monitorPort = monitorPort(driver->config);
    facts.cycTime = interval;
    qInfo("%s", qUtf8Printable(startupLine(facts)));
}

void LinkDrive::startStatusLines()
{
    // QTimer counts milliseconds in an int: at most about 24 days between lines.
    constexpr qint32 kLongestSeconds = std::numeric_limits<int>::max() / 1000;
    const qint32 every = driver->config.statusEvery;
    if (every < 0)
        qWarning("statusEvery %d is below 0: no status lines", every);
    if (every <= 0)
        return;
    statusTimer = new QTimer(this);
    connect(statusTimer, &QTimer::timeout, this, &LinkDrive::logStatus);
    statusTimer->start(std::min(every, kLongestSeconds) * 1000);
    sinceStatus.start();
}

void LinkDrive::logStatus()
{
    const qint64 seconds = (sinceStatus.restart() + 500) / 1000;
    qInfo("%s", qUtf8Printable(statusLine(seconds, driver->takeCounters(), driver->connectionStatus())));
}

void LinkDrive::freshRun()
{
    watchdog.keepAlive();
    driver->runCycle();
}

void LinkDrive::newConnect(QTcpSocket* socket)
{
    monitorChannel.attach(socket, MonitorRecord::greeting(driver->monitorGreeting.data()));
}

void LinkDrive::sendToMonitor(const MonitorRecord& record) { monitorChannel.send(record); }

void LinkDrive::clientConnect(ClientSocket* socket)
{
    if (!master->addConnection(socket))
        return;
    connect(socket, &ClientSocket::readyRead, this, [this, socket] { readyRead(socket); });
    connect(socket, &ClientSocket::disconnected, this, [this, socket] { connectionClosed(socket); });
}

void LinkDrive::readyRead(ClientSocket* socket)
{
    master->currentSocket = socket;
    master->receiveFrame();
}

void LinkDrive::connectionClosed(ClientSocket* socket) { master->onConnectionClosed(socket); }

void LinkDrive::readyReadRun() { variant->receiveFrame(); }

void LinkDrive::quitDriver()
{
    if (variant && variant->deviceClient)
        disconnect(variant->deviceClient.get(), &QSocketClient::readyRead, this, &LinkDrive::readyReadRun);
    pollTimer->stop();
    servicemanager::notify("STOPPING=1");
    quit();
}
