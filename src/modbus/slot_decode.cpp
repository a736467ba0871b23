/*
 * Reads single bits out of an answer's data bytes.
 */
#include "modbus/slot_decode.h"

#include "modbus/frame_layout.h"

void decodeBitSlots(const QVector<PollSlot>& slotList, const ReceivedAnswer& answer, const ValueSink& store)
{
    for (const PollSlot& slot : slotList) {
        // Offset 10 reads bit 2 of frame byte 10, the second data byte.
        const qint64 at = mbap::kAnswerData + qint64(slot.offset >> 3);
        if (slot.offset < 0 || at >= answer.received())
            continue;
        store(slot.index, (answer.frame[at] >> (slot.offset & 7)) & 1);
    }
}
