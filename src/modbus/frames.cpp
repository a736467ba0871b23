#include "modbus/frames.h"

#include "modbus/frame_layout.h"

void buildReadRequest(quint8* frame, int transaction, int unit, int function, int start, int quantity)
{
    mbap::putHeader(frame, transaction, mbap::kHeaderOnlyLength, unit, function);
    mbap::putWord(frame + mbap::kAddress, start);
    mbap::putWord(frame + mbap::kQuantity, quantity);
}

bool buildReadRequest(quint8* frame, const PollRequest& request, int index)
{
    if (!isBitType(request.reg) && !isRegisterType(request.reg))
        return false;
    // The register type codes are the read function codes.
    buildReadRequest(frame, index, request.id, request.reg, request.doubledStart / 2, request.quantity);
    return true;
}
