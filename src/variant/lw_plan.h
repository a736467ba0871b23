#pragma once
// regbridge-lw's poll plan: addresses as written, the eleven data type codes with their register
// widths, and the read request frame of every entry composed once after planning.
#include <array>

#include "config/poll_plan.h"
#include "config/register_map.h"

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

// Exchange sort by add, ascending, keeping the file order of equal addresses.
void sortReadPoints(PointList& readPoints);
// Adds one point to the plan (points arrive in sorted order). A request never holds more than
// kMaxSlots points.
void planPoint(Plan& plan, const RegisterPoint& point, qint32 frameLen);
// Sorts and plans the read points, with the two counts on the debug channel as regbridge does.
void buildPlan(PointList& readPoints, qint32 frameLen, Plan& plan);
// Composes the read request frame of every entry: its position is the transaction byte.
void buildRequestFrames(Plan& plan);

// Reads the register map (its path is not logged), gives every point whose data type text is
// outside the table the code of "Float单精度浮点数", plans the read points and composes the
// request frames. Returns false when the map cannot be read.
bool loadRegisterMap(const QString& directory, const QString& baseName, qint32 frameLen,
                     RegisterMap& map, Plan& plan);

}  // namespace lw
