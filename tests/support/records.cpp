/*
 * Builds register points and monitor records from a few values, using the program's own record and
 * greeting code. Fields without a parameter keep their defaults.
 */
#include "support/records.h"

#include "config/device_config.h"

RegisterPoint pointOf(RegCode reg, int add, int id, DataTypeCode type)
{
    RegisterPoint point;
    point.regCode = reg;
    point.add = add;
    point.id = id;
    point.dtypeCode = type;
    return point;
}

MonitorRecord frameRecord(MonitorRecord::Kind kind, const char* hex)
{
    // fromHex() skips characters that are not hex digits, so the text may have spaces between
    // bytes.
    const QByteArray bytes = QByteArray::fromHex(hex);
    return MonitorRecord::frame(kind, reinterpret_cast<const quint8*>(bytes.constData()), int(bytes.size()));
}

MonitorRecord greetingRecord(int rmtPort, int requestCount, int cycTime, quint8 buildByte)
{
    DeviceConfig config;
    config.rmtPort = rmtPort;
    config.cycTime = cycTime;
    return MonitorRecord::greeting(monitorGreeting(config, requestCount, buildByte).data());
}

QByteArray streamOf(const std::vector<MonitorRecord>& records)
{
    QByteArray stream;
    // Every record adds exactly kSize bytes, so record i starts at i * kSize.
    for (const MonitorRecord& r : records)
        stream.append(reinterpret_cast<const char*>(r.bytes.data()), MonitorRecord::kSize);
    return stream;
}
