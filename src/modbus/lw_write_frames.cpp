/*
 * Picks and builds the write frame for a control command. buildControlWrite narrows the choice by
 * register type, then by the number of values, then by data type, and each branch also settles
 * whether the poll cycle waits for an answer. The frames start from the shared builders of
 * write_frames.h, which fill in the header and address; the helpers here add the packed coils or
 * the masks.
 */
#include "modbus/lw_write_frames.h"

#include "modbus/frame_layout.h"
#include "modbus/write_frames.h"

namespace lw {
namespace {

constexpr quint16 kCoilOn = 0xFF00;
constexpr int kCoilBitsAt = 13;  // write multiple coils: count at 10, byte count at 12, packed bits

// The length field of a standard frame counts every byte after it.
int lengthOf(int size) { return size - mbap::kCountedFrom; }

QByteArray multipleCoils(const RegisterPoint& point, const ValueList& values)
{
    const int n = values.size();
    // Rounds up to whole bytes: 10 coils need (10 + 7) / 8 = 2.
    const int packed = (n + 7) / 8;
    const int size = kCoilBitsAt + packed;
    QByteArray frame = writeFrame(size, lengthOf(size), point, WriteMultipleCoils);
    auto* bytes = reinterpret_cast<quint8*>(frame.data());
    mbap::putWord(bytes + mbap::kQuantity, n);
    bytes[mbap::kByteCount] = quint8(packed);
    // The OR relies on writeFrame having zeroed the bytes. The first coil is the lowest bit: value
    // 9 lands in bit 1 of byte 14.
    for (int i = 0; i < n; ++i)
        bytes[kCoilBitsAt + i / 8] |= quint8((values[i] & 1) << (i % 8));
    return frame;
}

// Every value is sent; with two they are the AND and the OR mask.
QByteArray maskWrite(const RegisterPoint& point, const ValueList& values)
{
    // Two masks give 14 bytes and a length field of 8.
    const int size = mbap::kMaskData + 2 * values.size();
    QByteArray frame = writeFrame(size, lengthOf(size), point, MaskWriteRegister);
    auto* bytes = reinterpret_cast<quint8*>(frame.data());
    for (int i = 0; i < values.size(); ++i)
        mbap::putWord(bytes + mbap::kMaskData + 2 * i, values[i]);
    return frame;
}

}  // namespace

WriteFrame buildControlWrite(const RegisterPoint& point, const ValueList& values)
{
    if (values.isEmpty())
        return {};
    const bool single = values.size() == 1;
    if (point.regCode == RegCoils) {
        if (single)
            return {singleWriteFrame(point, WriteSingleCoil, (values[0] & 1) ? kCoilOn : 0), true};
        return {multipleCoils(point, values), true};
    }
    if (point.regCode != RegHolding)
        return {};
    if (single)
        return {singleWriteFrame(point, WriteSingleRegister, values[0]), true};
    // Reached only with two or more values, so a single value to a Bit point is an ordinary
    // register write.
    if (point.dtypeCode == TypeBit)
        return {maskWrite(point, values), true};
    // Two values give 17 bytes and a length field of 11.
    const int size = mbap::kWriteData + 2 * values.size();
    return {registersWriteFrame(point, WriteMultipleRegisters, lengthOf(size), values), false};
}

}  // namespace lw
