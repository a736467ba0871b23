#pragma once
// The settings of the device configuration file DIR/NAME.xml.
#include <QString>
#include <array>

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
};

// Reads DIR/NAME.xml into config. Keys absent from the file leave their fields alone. Returns
// false, after the warning "Line %d, column %d: %s" or "The file is not a ethernet file", when
// the file cannot be parsed or its document element is not named baseName.
bool readDeviceFile(const QString& directory, const QString& baseName, DeviceConfig& config);

// The five bytes at the head of a new monitor client's first record: rmtPort & 0xFF,
// requestCount & 0xFF, cycTime bits 15-8, cycTime bits 7-0, then buildByte (0 from regbridge,
// 1 from regbridge-lw).
using MonitorGreeting = std::array<quint8, 5>;
MonitorGreeting monitorGreeting(const DeviceConfig& config, int requestCount, quint8 buildByte);
