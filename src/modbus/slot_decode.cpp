#include "modbus/slot_decode.h"

#include <cstring>

#include "modbus/frame_layout.h"
#include "modbus/limits.h"

void decodeBitSlots(const QVector<PollSlot>& slotList, const ReceivedAnswer& answer, const ValueSink& store)
{
    for (const PollSlot& slot : slotList) {
        const qint64 at = mbap::kAnswerData + qint64(slot.offset >> 3);
        if (slot.offset < 0 || at >= answer.received())
            continue;
        store(slot.index, (answer.frame[at] >> (slot.offset & 7)) & 1);
    }
}

void decodeRegisterSlots(const QVector<PollSlot>& slotList, const ReceivedAnswer& answer, RawReader raw,
                         const ValueSink& store)
{
    for (const PollSlot& slot : slotList) {
        const qint64 at = mbap::kAnswerData + 2 * qint64(slot.offset);
        if (slot.offset < 0 || at >= answer.received())
            continue;
        const std::optional<double> value = raw(slot, SlotRegisters(answer.frame + at, answer.received() - at));
        if (value)
            store(slot.index, applyLimits(*value * slot.k + slot.zero, slot.max, slot.min));
    }
}

float floatFromBits(quint32 bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double doubleFromBits(quint64 bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
