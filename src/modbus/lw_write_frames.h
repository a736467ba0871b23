#pragma once
// regbridge-lw's control write frames: the standard Modbus write functions, chosen by the point's
// register type, the number of values and, for several values to a holding register, its data type.
#include <QByteArray>

#include "modbus/register_point.h"
#include "modbus/value_list.h"

namespace lw {

enum WriteFunction : quint8 {
    WriteSingleCoil = 5,
    WriteSingleRegister = 6,
    WriteMultipleCoils = 15,
    WriteMultipleRegisters = 16,
    MaskWriteRegister = 22,
};

struct WriteFrame {
    QByteArray bytes;             // empty: no frame applies
    bool awaitsAnswer = false;    // the poll cycle waits for the device's answer to it
};

// Coil point: one value → write single coil (bit 0 of the value: FF00 or 0000); more → write
// multiple coils with the values' bit 0 packed. Holding-register point: one value → write single
// register; more → mask write register with every value for the Bit type, else write multiple
// registers (the only frame whose answer is not awaited). No frame for other register types or
// without values. Transaction 0; address `add`, unit `id`, both as their low bits.
WriteFrame buildControlWrite(const RegisterPoint& point, const ValueList& values);

}  // namespace lw
