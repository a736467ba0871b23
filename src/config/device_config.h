#pragma once
// The settings of the device configuration file DIR/NAME.xml.
#include <QString>
#include <QStringList>
#include <array>

// Defaults of the optional settings of the connections in the field, used when the file has none.
constexpr qint32 kDefaultDeadAfter = 10;
constexpr qint32 kDefaultSilentAfter = 30;
constexpr qint32 kMaxSeconds = 3600;  // deadAfter and silentAfter go from 0 (off) to this
constexpr int kMaxDeviceConnections = 1000;  // regbridge serves no more at once

struct DeviceConfig {
    QString sName;
    qint32 frameLen = 0;
    QString rdyType;
    qint32 cycTime = 0;
    QString sProName;
    bool bStop = false;
    QString ipAddress;
    qint32 iPort = 0;
    QString ipAddress2;
    qint32 iPort2 = 0;
    qint32 stateVar = 0;
    bool hasStateVar = false;  // without a stateVar element no state variable is written
    qint32 ctlVar = 0;
    qint32 rmtPort = 0;
    // Seconds without a sign of life from a device connection's peer before it counts as dead
    // and is closed; 0: the system's own detection only.
    qint32 deadAfter = kDefaultDeadAfter;
    // Seconds without an accepted answer before the head connection is closed while another
    // waits behind it (regbridge, regbridge-early); 0: never.
    qint32 silentAfter = kDefaultSilentAfter;
    // Addresses and networks that device connections are accepted from (config/address_list.h);
    // empty: any.
    QString deviceAllow;
    // The local address the monitor listener binds to; empty: every address.
    QString monitorAddress;
    qint32 statusEvery = 300;  // seconds between the log's status lines; 0 switches them off
    // The warnings about settings of the file outside the range they are used in, one line each:
    // an iPort outside 1-65535, an rmtPort whose monitor port (rmtPort + 5002) lies outside
    // 1-65535, a stateVar that names no variable of the store. Each is used as it is (the low 16
    // bits of a port; no variable).
    QStringList rangeWarnings;
};

// Reads DIR/NAME.xml into config. Keys absent from the file leave their fields alone. A
// deadAfter or silentAfter that is not a whole number from 0 to kMaxSeconds keeps its default,
// and a deviceAllow piece or monitorAddress that is no address is left out, each with a warning;
// the settings outside their range are warned about as rangeWarnings says. Returns
// false, after the warning "Line %d, column %d: %s" or "The file is not a ethernet file", when
// the file cannot be parsed or its document element is not named baseName.
bool readDeviceFile(const QString& directory, const QString& baseName, DeviceConfig& config);

// The five bytes at the head of a new monitor client's first record: rmtPort & 0xFF,
// requestCount & 0xFF, cycTime bits 15-8, cycTime bits 7-0, then buildByte (0 from regbridge,
// 1 from regbridge-lw).
using MonitorGreeting = std::array<quint8, 5>;
MonitorGreeting monitorGreeting(const DeviceConfig& config, int requestCount, quint8 buildByte);
