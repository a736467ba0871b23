#pragma once
// What the answer decoders of both builds share: the bounds of the received block, the register
// words of a slot, bit slots, and the conversion of register slots with k, zero and the limits.
#include <QVector>
#include <cstring>
#include <functional>
#include <optional>

#include "modbus/frame_layout.h"
#include "modbus/limits.h"
#include "modbus/poll_request.h"

// Where decoded values go: variable index and value. The engine writes them into the store.
using ValueSink = std::function<void(int index, double value)>;

constexpr int kReceiveBufferSize = 1024;

// The registers of one slot, counted from its own register, as far as they were received.
class SlotRegisters {
public:
    SlotRegisters(const quint8* first, qint64 available) : first(first), available(available) {}
    bool has(int registers) const { return available >= 2 * qint64(registers); }
    quint16 operator[](int j) const { return quint16(first[2 * j] << 8 | first[2 * j + 1]); }
    quint8 low() const { return first[1]; }  // low byte of register 0
    // Registers `high` and `low` joined into 32 bits.
    quint32 join(int high, int low) const { return quint32((*this)[high]) << 16 | (*this)[low]; }

private:
    const quint8* first;
    qint64 available;
};

// The answer `frame` of which `length` bytes were received; bytes beyond them, or beyond the
// receive buffer, are never read, and a slot that needs them keeps its variable's last value.
struct ReceivedAnswer {
    const quint8* frame;
    int length;
    int received() const { return qBound(0, length, kReceiveBufferSize); }
};

// Bit slots: bit (offset mod 8) of data byte (offset div 8), stored as 0 or 1, neither scaled nor
// limited.
void decodeBitSlots(const QVector<PollSlot>& slotList, const ReceivedAnswer& answer, const ValueSink& store);
// Register slots: registers from data register `offset` on; raw * k + zero, then the limits.
// `raw(slot, registers)` gives a slot's raw value: none when its type has no conversion or its
// registers are missing. Each build's reader is inlined into this loop, which runs for every
// slot of every answer.
template <typename RawReader>
void decodeRegisterSlots(const QVector<PollSlot>& slotList, const ReceivedAnswer& answer, RawReader raw,
                         const ValueSink& store)
{
    const int received = answer.received();
    for (const PollSlot& slot : slotList) {
        const qint64 at = mbap::kAnswerData + 2 * qint64(slot.offset);
        if (slot.offset < 0 || at >= received)
            continue;
        const std::optional<double> value = raw(slot, SlotRegisters(answer.frame + at, received - at));
        if (value)
            store(slot.index, applyLimits(*value * slot.k + slot.zero, slot.max, slot.min));
    }
}

inline float floatFromBits(quint32 bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline double doubleFromBits(quint64 bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
