#include "config/lw_plan.h"

#include <QtGlobal>

#include "config/plan_building.h"
#include "modbus/frames.h"

namespace lw {

static_assert(kReadRequestSize == sizeof(PollRequest::requestFrame), "a request frame is one read request");

void sortReadPoints(PointList& readPoints)
{
    const int n = readPoints.size();
    for (int i = 0; i < n - 1; ++i)
        for (int j = 0; j < n - 1 - i; ++j)
            if (readPoints[j].add > readPoints[j + 1].add)
                readPoints.swapItemsAt(j, j + 1);
}

void planPoint(Plan& plan, const RegisterPoint& point, qint32 frameLen)
{
    // A wide value is tested with its second register only, a Double's as well.
    const int planStep = registersOf(point.dtypeCode);
    addToPlan(plan, point, point.add, planStep > 1, planStep, PlanLimits(frameLen),
              RequestFields<PollRequest>{&PollRequest::start, &PollRequest::regCode});
}

void buildPlan(PointList& readPoints, qint32 frameLen, Plan& plan)
{
    if (readPoints.isEmpty())
        return;
    lw::sortReadPoints(readPoints);  // not the regbridge sort, which argument lookup also finds
    qDebug("%d\n", int(readPoints.size()));
    for (const RegisterPoint& point : readPoints)
        planPoint(plan, point, frameLen);
    qDebug("%d\n", int(plan.size()));
}

void buildRequestFrames(Plan& plan)
{
    for (int i = 0; i < plan.size(); ++i) {
        PollRequest& e = plan[i];
        buildReadRequest(e.requestFrame.data(), i, e.id, e.regCode, e.start, e.quantity);
    }
}

bool loadRegisterMap(const QString& directory, const QString& baseName, qint32 frameLen,
                     RegisterMap& map, Plan& plan)
{
    if (!readRegisterMap(directory, baseName, false, map))
        return false;
    for (PointList* points : {&map.readPoints, &map.writePoints})
        for (RegisterPoint& point : *points)
            point.dtypeCode = effectiveType(point.dtypeCode);
    buildPlan(map.readPoints, frameLen, plan);
    buildRequestFrames(plan);
    return true;
}

}  // namespace lw
