#pragma once
// regbridge-lw's planned read request: addresses as written, the eleven data type codes with
// their register widths, and the request's read frame, composed once after planning.
#include <QList>
#include <QVector>
#include <array>

#include "modbus/poll_request.h"

namespace lw {

struct PollRequest {
    qint32 id = 0;
    RegCode regCode = RegUnknown;   // also the read function code
    qint32 start = 0;               // add of the first point, sent as the start address
    qint32 quantity = 0;
    QVector<PollSlot> slotList;     // 1 to kMaxSlots
    std::array<quint8, 12> requestFrame{};
    int count() const { return slotList.size(); }
};

using Plan = QList<PollRequest>;

// Data type text outside the table plans and decodes as "Float单精度浮点数".
inline DataTypeCode effectiveType(DataTypeCode code) { return code == TypeUnknown ? TypeFloat : code; }

// The planStep of a point of that type: 1, 2 or 4.
inline int registersOf(DataTypeCode code)
{
    switch (effectiveType(code)) {
    case TypeBit:
    case TypeByte:
    case TypeShort:
    case TypeWord:
        return 1;
    case TypeDouble:
        return 4;
    default:
        return 2;
    }
}

}  // namespace lw
