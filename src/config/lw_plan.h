#pragma once
// regbridge-lw's poll plan: the points sorted and planned on addresses as written, and the read
// request frame of every entry composed once after planning.
#include "config/poll_plan.h"
#include "config/register_map.h"
#include "modbus/lw_request.h"

namespace lw {

// Sorts by add, ascending, keeping the file order of equal addresses.
void sortReadPoints(PointList& readPoints);
// Adds points to a plan, one at a time, in sorted order (sortReadPoints). A request never holds
// more than kMaxSlots points.
class PlanBuilder {
public:
    PlanBuilder(Plan& plan, qint32 frameLen);
    void planPoint(const RegisterPoint& point);

private:
    Plan& plan;
    const PlanLimits limits;
    OpenRequests open;
};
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
