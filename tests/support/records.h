#pragma once
// Records that tests build by hand: register points, and monitor records and streams.
#include <QByteArray>
#include <vector>

#include "modbus/monitor_record.h"
#include "modbus/register_point.h"

RegisterPoint pointOf(RegCode reg, int add, int id, DataTypeCode type = TypeWord);

// A monitor record carrying the frame given in hex.
MonitorRecord frameRecord(MonitorRecord::Kind kind, const char* hex);
MonitorRecord greetingRecord(int rmtPort, int requestCount, int cycTime, quint8 buildByte);
// The records back to back, as the monitor connection carries them.
QByteArray streamOf(const std::vector<MonitorRecord>& records);
