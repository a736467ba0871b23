#include "config/device_config.h"

#include <QDomElement>

#include "config/xml_file.h"

namespace {

struct TextKey {
    const char* key;
    QString DeviceConfig::*field;
};

struct NumberKey {
    const char* key;
    qint32 DeviceConfig::*field;
};

const TextKey kTextKeys[] = {
    {"sName", &DeviceConfig::sName},         {"sProName", &DeviceConfig::sProName},
    {"rdyType", &DeviceConfig::rdyType},     {"ipAddress", &DeviceConfig::ipAddress},
    {"ipAddress2", &DeviceConfig::ipAddress2},
};

const NumberKey kNumberKeys[] = {
    {"frameLen", &DeviceConfig::frameLen}, {"cycTime", &DeviceConfig::cycTime},
    {"iPort", &DeviceConfig::iPort},       {"iPort2", &DeviceConfig::iPort2},
    {"stateVar", &DeviceConfig::stateVar}, {"ctlVar", &DeviceConfig::ctlVar},
    {"rmtPort", &DeviceConfig::rmtPort},
};

void applySetting(DeviceConfig& config, const QString& key, const QString& value)
{
    for (const TextKey& k : kTextKeys)
        if (key == QLatin1String(k.key))
            config.*k.field = value;
    for (const NumberKey& k : kNumberKeys)
        if (key == QLatin1String(k.key))
            config.*k.field = decimalInteger(value);
    if (key == QLatin1String("stateVar"))
        config.hasStateVar = true;
    if (key == QLatin1String("bStop"))
        config.bStop = decimalInteger(value) != 0;
}

}  // namespace

bool readDeviceFile(const QString& directory, const QString& baseName, DeviceConfig& config)
{
    QDomDocument document;
    if (!readXmlFile(directory + "/" + baseName + ".xml", baseName, "The file is not a ethernet file",
                     document))
        return false;
    for (QDomElement e = document.documentElement().firstChildElement(); !e.isNull();
         e = e.nextSiblingElement())
        applySetting(config, e.tagName(), e.text());
    return true;
}

MonitorGreeting monitorGreeting(const DeviceConfig& config, int requestCount, quint8 buildByte)
{
    return {quint8(config.rmtPort & 0xFF), quint8(requestCount & 0xFF),
            quint8((config.cycTime >> 8) & 0xFF), quint8(config.cycTime & 0xFF), buildByte};
}
