#pragma once
// Modbus TCP frames sent to devices.
#include <QtGlobal>

constexpr int kReadRequestSize = 12;

// Writes the 12-byte read request: byte 0 the low 8 bits of transaction, bytes 1-4 zero, byte 5
// the length 6, byte 6 the unit's low 8 bits, byte 7 the function code, bytes 8-9 the start
// address and bytes 10-11 the quantity, each their low 16 bits, most significant byte first.
void buildReadRequest(quint8* frame, int transaction, int unit, int function, int start, int quantity);
