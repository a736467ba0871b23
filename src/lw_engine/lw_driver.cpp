#include "lw_engine/lw_driver.h"

#include "net/qsocket_client.h"

namespace {
constexpr quint8 kGreetingBuild = 1;      // greeting byte 4: regbridge-lw
constexpr int kMinimumAddressLength = 5;  // shorter ipAddress texts are not re-connected
}

lw::ModbusDriver::ModbusDriver(const QString& sectionName) : DriverBase(sectionName) {}

lw::ModbusDriver::~ModbusDriver() = default;

void lw::ModbusDriver::loadConfiguration(const QString& directory, const QString& baseName)
{
    if (!readDeviceFile(directory, baseName, config))
        return;
    ipAddress2Set = config.ipAddress2.size() >= kMinimumAddressLength;
    ipAddressSet = config.ipAddress.size() >= kMinimumAddressLength;
    if (!config.deviceAllow.trimmed().isEmpty())
        qWarning("deviceAllow has no effect in regbridge-lw, which connects out to its device");
    deviceClient = std::make_unique<QSocketClient>();
    deviceClient->setDeadAfter(config.deadAfter);
    deviceClient->openConnection(config.ipAddress, config.iPort);
    loadRegisterMap(directory, baseName, config.frameLen, points, plan);
    requestCount = plan.size();
    monitorGreeting = ::monitorGreeting(config, requestCount, kGreetingBuild);
}

QString lw::ModbusDriver::deviceSide() const
{
    return QStringLiteral("device %1:%2").arg(config.ipAddress).arg(config.iPort);
}

QString lw::ModbusDriver::connectionStatus() const
{
    if (!deviceClient)
        return QStringLiteral("connection none (no device file)");
    switch (deviceClient->connectionState()) {
    case QAbstractSocket::ConnectedState:
        return QStringLiteral("connection connected");
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        return QStringLiteral("connection connecting");
    default:
        return QStringLiteral("connection down");
    }
}
