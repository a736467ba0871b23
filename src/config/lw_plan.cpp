/*
 * Turns a register map into poll requests and their ready-made frames. Data types are settled
 * first, then the read points are sorted by address and merged into the plan, and last each
 * request gets its frame.
 */
#include "config/lw_plan.h"

#include <QtGlobal>
#include <algorithm>

#include "config/plan_building.h"
#include "modbus/frames.h"

namespace lw {

static_assert(kReadRequestSize == sizeof(PollRequest::requestFrame), "a request frame is one read request");

// The stable sort keeps points with the same address in their earlier order.
void sortReadPoints(PointList& readPoints)
{
    std::stable_sort(readPoints.begin(), readPoints.end(),
                     [](const RegisterPoint& a, const RegisterPoint& b) { return a.add < b.add; });
}

PlanBuilder::PlanBuilder(Plan& plan, qint32 frameLen) : plan(plan), limits(frameLen) {}

// The open state passes from one point to the next, so one builder must see all points of a plan,
// in address order.
void PlanBuilder::planPoint(const RegisterPoint& point)
{
    // A wide value is tested with its second register only, a Double's as well.
    const int planStep = registersOf(point.dtypeCode);
    addToPlan(plan, open, point, point.add, planStep > 1, planStep, limits,
              RequestFields<PollRequest>{&PollRequest::start, &PollRequest::regCode});
}

void buildPlan(PointList& readPoints, qint32 frameLen, Plan& plan)
{
    if (readPoints.isEmpty())
        return;
    lw::sortReadPoints(readPoints);  // not the regbridge sort, which argument lookup also finds
    qDebug("%d\n", int(readPoints.size()));
    PlanBuilder builder(plan, frameLen);
    for (const RegisterPoint& point : std::as_const(readPoints))
        builder.planPoint(point);
    qDebug("%d\n", int(plan.size()));
}

void buildRequestFrames(Plan& plan)
{
    // Each frame is built with its index in the plan, so frames must be rebuilt if the order
    // changes.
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
    // Must precede buildPlan, which derives the register count from dtypeCode.
    for (PointList* points : {&map.readPoints, &map.writePoints})
        for (RegisterPoint& point : *points)
            point.dtypeCode = effectiveType(point.dtypeCode);
    buildPlan(map.readPoints, frameLen, plan);
    buildRequestFrames(plan);
    return true;
}

}  // namespace lw
