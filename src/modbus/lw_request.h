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
DataTypeCode effectiveType(DataTypeCode code);
int registersOf(DataTypeCode code);   // the planStep of a point of that type: 1, 2 or 4

}  // namespace lw
