#pragma once
// Control write frames. Transaction 0; the address is the point's `add` and the unit its `id`,
// both as their low bits.
#include <QByteArray>

#include "modbus/register_point.h"
#include "modbus/value_list.h"

constexpr quint8 kWriteSingleFunction = 6;
constexpr quint8 kWriteRegistersFunction = 0x26;  // what regbridge's devices take for several registers

// A zeroed frame of `size` bytes with the header (length field `length`), function and address.
QByteArray writeFrame(int size, int length, const RegisterPoint& point, quint8 function);
// 12 bytes: header with length 6, function, address, value.
QByteArray singleWriteFrame(const RegisterPoint& point, quint8 function, quint16 value);
// 13 + 2n bytes: header, function, address, n, byte count 2n (low 8 bits), the values.
QByteArray registersWriteFrame(const RegisterPoint& point, quint8 function, int length, const ValueList& values);

// regbridge's write of `values` to `point`: for a holding register all values with function 0x26
// and length field 6 whatever their number; for any other register type the first value with
// function 6. Empty when there are no values.
QByteArray buildControlWrite(const RegisterPoint& point, const ValueList& values);
