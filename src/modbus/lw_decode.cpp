/*
 * Turns a read answer into stored values in two steps. The function code the device sent decides
 * whether the frame is decoded at all, then the request's register type picks bit or register
 * slots. For registers, the shared loop passes each slot's words to rawValue, then scales and
 * limits what it returns.
 */
#include "modbus/lw_decode.h"

#include "modbus/frame_layout.h"

namespace lw {
namespace {

constexpr int kWordBitFirst = 20;  // offsetadd 20..35 picks bit 0..15 of a Word register
constexpr int kWordBitLast = 35;

std::optional<double> rawValue(const PollSlot& slot, const SlotRegisters& r)
{
    // Covers the type's full width once, so no read below goes past the received bytes.
    if (!r.has(registersOf(slot.dtypeCode)))
        return std::nullopt;
    switch (slot.dtypeCode) {
    case TypeBit: {
        // Only the low byte's bits can be picked: offsetadd 35 gives 35 & 31 = 3 and reads bit 3,
        // while 12 yields 0.
        const int bit = slot.offsetadd & 31;
        return bit < 8 ? (r.low() >> bit) & 1 : 0;
    }
    case TypeByte:
        return r.low();
    case TypeShort:
        return qint16(r[0]);
    case TypeWord:
        // offsetadd 23 reads bit 3; outside 20 to 35 the value is the whole unsigned register.
        if (slot.offsetadd >= kWordBitFirst && slot.offsetadd <= kWordBitLast)
            return (r[0] >> (slot.offsetadd - kWordBitFirst)) & 1;
        return r[0];
    case TypeDword:
    case TypeLong:
        return qint32(r.join(0, 1));
    case TypeFloatLow:
        return floatFromBits(r.join(1, 0));
    case TypeDwordLow:
    case TypeLongLow:
        return qint32(r.join(1, 0));
    case TypeDouble:
        // The least significant word comes first, so register 3 holds the sign and exponent.
        return doubleFromBits(quint64(r.join(3, 2)) << 32 | r.join(1, 0));
    default:  // Float, and any type outside the table
        return floatFromBits(r.join(0, 1));
    }
}

bool isReadFunction(quint8 function)
{
    return isBitType(RegCode(function)) || isRegisterType(RegCode(function));
}

}  // namespace

void decodeResponse(const PollRequest& request, const quint8* frame, int frameLength, const ValueSink& store)
{
    const ReceivedAnswer answer{frame, frameLength};
    // The length is tested first because byte 7 may not have arrived. An exception answer has the
    // top bit of its function code set, as in 0x83, and stops here.
    if (answer.received() <= mbap::kFunction || !isReadFunction(frame[mbap::kFunction]))
        return;
    if (isBitType(request.regCode))
        decodeBitSlots(request.slotList, answer, store);
    else if (isRegisterType(request.regCode))
        decodeRegisterSlots(
            request.slotList, answer, [](const PollSlot& slot, const SlotRegisters& r) { return rawValue(slot, r); },
            store);
}

}  // namespace lw
