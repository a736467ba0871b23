#pragma once
// What the answer decoders of both builds share: the bounds of the received block, the register
// words of a slot, bit slots, and the conversion of register slots with k, zero and the limits.
#include <QVector>
#include <functional>
#include <optional>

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

// Raw value of a register slot; none when its type has no conversion or its registers are missing.
using RawReader = std::optional<double> (*)(const PollSlot& slot, const SlotRegisters& registers);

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
void decodeRegisterSlots(const QVector<PollSlot>& slotList, const ReceivedAnswer& answer, RawReader raw,
                         const ValueSink& store);

float floatFromBits(quint32 bits);
double doubleFromBits(quint64 bits);
