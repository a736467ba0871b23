/*
 * Reads the device file into DeviceConfig and packs the greeting for monitor clients. The elements
 * are first collected as key and text, then applied in file order through tables that pair a key
 * with a member. Range checks come last, since they need the final values and the set of keys that
 * were present.
 */
#include "config/device_config.h"

#include <QList>
#include <QPair>
#include <QSet>

#include "config/address_list.h"
#include "config/ports.h"
#include "config/xml_file.h"
#include "rtdb/rtdb_layout.h"

namespace {

// The pointer to member lets one loop fill any text field, so a new text setting needs only a
// table row.
struct TextKey {
    const char* key;
    QString DeviceConfig::*field;
};

struct NumberKey {
    const char* key;
    qint32 DeviceConfig::*field;
};

// Keys are compared exactly, with case; a key that no table or test knows is ignored without a
// warning.
const TextKey kTextKeys[] = {
    {"sName", &DeviceConfig::sName},         {"sProName", &DeviceConfig::sProName},
    {"rdyType", &DeviceConfig::rdyType},     {"ipAddress", &DeviceConfig::ipAddress},
    {"ipAddress2", &DeviceConfig::ipAddress2},
    {"deviceAllow", &DeviceConfig::deviceAllow}, {"monitorAddress", &DeviceConfig::monitorAddress},
};

const NumberKey kNumberKeys[] = {
    {"frameLen", &DeviceConfig::frameLen}, {"cycTime", &DeviceConfig::cycTime},
    {"iPort", &DeviceConfig::iPort},       {"iPort2", &DeviceConfig::iPort2},
    {"stateVar", &DeviceConfig::stateVar}, {"ctlVar", &DeviceConfig::ctlVar},
    {"rmtPort", &DeviceConfig::rmtPort},   {"statusEvery", &DeviceConfig::statusEvery},
};

struct SecondsKey {
    const char* key;
    qint32 DeviceConfig::*field;
    qint32 fallback;
};

// These have their own table because a bad value falls back to a default with a warning.
const SecondsKey kSecondsKeys[] = {
    {"deadAfter", &DeviceConfig::deadAfter, kDefaultDeadAfter},
    {"silentAfter", &DeviceConfig::silentAfter, kDefaultSilentAfter},
};

// Blanks around the number are allowed: " 15 " gives 15. "3601", "-1", "1.5" and empty text give
// the fallback, even if an earlier element of the same name had set a usable value.
qint32 seconds(const SecondsKey& k, const QString& value)
{
    bool ok = false;
    const int n = value.trimmed().toInt(&ok, 10);
    if (ok && n >= 0 && n <= kMaxSeconds)
        return n;
    qWarning("%s \"%s\" is not a whole number of seconds from 0 to %d: %d is used", k.key,
             qUtf8Printable(value), kMaxSeconds, k.fallback);
    return k.fallback;
}

// Only warns; the configuration keeps the text as written.
void checkAddresses(const QString& key, const QString& value)
{
    if (key == QLatin1String("deviceAllow")) {
        const AddressList list = parseAddressList(value);
        for (const QString& piece : list.rejected)
            qWarning("deviceAllow: \"%s\" is neither an address nor a network: left out", qUtf8Printable(piece));
        // An empty setting accepts any address, but one whose pieces were all rejected accepts
        // none, hence the separate warning.
        if (list.networks.isEmpty() && !list.rejected.isEmpty())
            qWarning("deviceAllow names no usable address: no device connection will be accepted");
    } else if (key == QLatin1String("monitorAddress") && !value.trimmed().isEmpty()
               && QHostAddress(value.trimmed()).isNull()) {
        qWarning("monitorAddress \"%s\" is not an IP address: the monitor listener is not opened",
                 qUtf8Printable(value));
    }
}

// A repeated element overwrites the earlier one, so the last in the file counts.
void applySetting(DeviceConfig& config, const QString& key, const QString& value)
{
    for (const TextKey& k : kTextKeys)
        if (key == QLatin1String(k.key))
            config.*k.field = value;
    for (const NumberKey& k : kNumberKeys)
        if (key == QLatin1String(k.key))
            config.*k.field = decimalInteger(value);
    // The flag tells a missing element from the value 0, which is a valid variable number.
    if (key == QLatin1String("stateVar"))
        config.hasStateVar = true;
    if (key == QLatin1String("bStop"))
        config.bStop = decimalInteger(value) != 0;
    for (const SecondsKey& k : kSecondsKeys)
        if (key == QLatin1String(k.key))
            config.*k.field = seconds(k, value);
    checkAddresses(key, value);
}

// The port and variable settings of the file that lie outside the range they are used in.
QStringList rangeWarnings(const DeviceConfig& config, const QSet<QString>& keys)
{
    constexpr qint64 kMaxPort = 65535;
    QStringList warnings;
    // Checked only if the file has the key, since an absent iPort keeps whatever the field held, 0
    // by default. Example: 70000 is reported with port 70000 - 65536 = 4464.
    if (keys.contains(QStringLiteral("iPort")) && (config.iPort < 1 || config.iPort > kMaxPort))
        warnings << QStringLiteral("iPort %1 is outside 1-%2: its low 16 bits, port %3, are used")
                        .arg(config.iPort)
                        .arg(kMaxPort)
                        .arg(quint16(config.iPort));
    // Added in 64 bits, because an rmtPort near the qint32 limit would overflow. With the offset
    // 5002, rmtPort 61000 gives 66002, whose low 16 bits are 466.
    const qint64 monitor = qint64(config.rmtPort) + kMonitorPortOffset;
    if (keys.contains(QStringLiteral("rmtPort")) && (monitor < 1 || monitor > kMaxPort))
        warnings << QStringLiteral("rmtPort %1 gives the monitor port %2, outside 1-%3: its low 16 bits, port %4, "
                                   "are used")
                        .arg(config.rmtPort)
                        .arg(monitor)
                        .arg(kMaxPort)
                        .arg(monitorPort(config));
    if (config.hasStateVar && (config.stateVar < 0 || config.stateVar >= rtdb::kVariableCount))
        warnings << QStringLiteral("stateVar %1 is outside 0-%2: the store has no such variable, the connection "
                                   "state is written nowhere")
                        .arg(config.stateVar)
                        .arg(rtdb::kVariableCount - 1);
    return warnings;
}

}  // namespace

bool readDeviceFile(const QString& directory, const QString& baseName, DeviceConfig& config)
{
    // Taken, and warned about, only once the whole file has been read without fault.
    QList<QPair<QString, QString>> settings;
    // On failure the function returns before anything is applied, so config stays as the caller
    // passed it.
    if (!readXmlFile(directory + "/" + baseName + ".xml", baseName, "The file is not a ethernet file",
                     [&settings](XmlElement& e) { settings.append({e.tagName(), e.text()}); }))
        return false;
    QSet<QString> keys;
    for (const auto& [key, value] : std::as_const(settings)) {
        applySetting(config, key, value);
        keys.insert(key);
    }
    // Runs after the loop, so a setting given twice is judged by its final value. The lines are
    // kept in config as well as logged.
    config.rangeWarnings = rangeWarnings(config, keys);
    for (const QString& warning : std::as_const(config.rangeWarnings))
        qWarning("%s", qUtf8Printable(warning));
    return true;
}

MonitorGreeting monitorGreeting(const DeviceConfig& config, int requestCount, quint8 buildByte)
{
    // cycTime goes high byte first: 1000 is 0x03E8 and gives 3, 232. Higher bits are dropped, so a
    // requestCount of 300 is sent as 44.
    return {quint8(config.rmtPort & 0xFF), quint8(requestCount & 0xFF),
            quint8((config.cycTime >> 8) & 0xFF), quint8(config.cycTime & 0xFF), buildByte};
}
