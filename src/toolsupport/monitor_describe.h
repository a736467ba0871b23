#pragma once
// What a monitor client shows of the records it receives: the greeting decoded, and each copied
// frame as its direction ("->" sent to a device, "<-" received from one), its length, its bytes
// in hex and, unless raw, its reading as Modbus.
#include <QByteArray>
#include <QString>

#include "modbus/monitor_record.h"

// Greeting byte 4: which program is on the other end.
constexpr quint8 kGreetingRegbridge = 0;
constexpr quint8 kGreetingRegbridgeLw = 1;

// Whether the first bytes of a monitor stream (any number up to one record) can begin a greeting:
// five greeting bytes (byte 4 naming one of the builds), zeros up to the kind byte, which is 4,
// and zeros after it. A peer that is not a driver's monitor fails this within its first bytes.
bool canBeginGreeting(const QByteArray& firstBytes);

// For example "greeting: regbridge, rmtPort low byte 3, read requests 2 (low byte), poll
// interval 1000 ms"; raw: "greeting 03 02 03 E8 00".
QString describeGreeting(const MonitorRecord& record, bool raw);

// For example "->   12  00 00 00 00 00 06 01 03 00 64 00 0A  tx 0 unit 1 read holding registers
// (3) address 100 quantity 10". A greeting record gives describeGreeting.
QString describeRecord(const MonitorRecord& record, bool raw);
