#include "modbus/decode.h"

#include "modbus/frame_layout.h"

namespace {

int registersRead(DataTypeCode type)
{
    switch (type) {
    case TypeBit:
    case TypeByte:
    case TypeShort:
    case TypeWord:
        return 1;
    case TypeFloat:
    case TypeDword:
    case TypeLong:
        return 2;
    default:
        return 0;
    }
}

std::optional<double> rawValue(const PollSlot& slot, const SlotRegisters& r)
{
    const int registers = registersRead(slot.dtypeCode);
    if (registers == 0 || !r.has(registers))
        return std::nullopt;
    switch (slot.dtypeCode) {
    case TypeBit:
        return r.low() & 1;
    case TypeByte:
        return r.low();
    case TypeShort:
        return qint16(r[0]);
    case TypeWord:
        return r[0];
    case TypeFloat:
        return floatFromBits(r.join(0, 1));
    default:  // Dword and Long: signed 32 bits
        return qint32(r.join(0, 1));
    }
}

}  // namespace

bool shouldDecode(const quint8* answer, const BuildOptions& options)
{
    return options.decodeAnyLength || answer[mbap::kLength + 1] == mbap::kHeaderOnlyLength;
}

void decodeResponse(const PollRequest& request, const quint8* frame, int frameLength, const ValueSink& store)
{
    const ReceivedAnswer answer{frame, frameLength};
    if (isBitType(request.reg))
        decodeBitSlots(request.slotList, answer, store);
    else if (isRegisterType(request.reg))
        decodeRegisterSlots(
            request.slotList, answer, [](const PollSlot& slot, const SlotRegisters& r) { return rawValue(slot, r); },
            store);
}
