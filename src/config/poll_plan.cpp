/*
 * Turns the read points into requests on doubled addresses. buildPlan sorts the points and passes
 * them one by one to a PlanBuilder, which works out each point's step and leaves the choice
 * between joining and opening a request to addToPlan. That in turn calls back to fitsWindow and
 * slotFor here.
 */
#include "config/poll_plan.h"

#include <QtGlobal>

#include "config/plan_building.h"
#include "config/selection_order.h"

namespace {

bool isTwoRegisterType(DataTypeCode code)
{
    return code == TypeFloat || code == TypeLong || code == TypeDword;
}

}  // namespace

// A frameLen of 29 gives 10 registers and 160 bits: a single register fits up to distance 9, a
// wide value only up to 8. Where nothing fits, each point still gets a request of its own, as
// opening one does not ask here.
bool fitsWindow(RegCode reg, qint64 distance, bool wide, const PlanLimits& limits)
{
    if (isBitType(reg))
        return distance < limits.maxBits;
    if (isRegisterType(reg))
        return distance + (wide ? 1 : 0) < limits.maxRegs;
    return false;
}

PollSlot slotFor(const RegisterPoint& point, qint32 offset)
{
    PollSlot slot;
    slot.dtypeCode = point.dtypeCode;
    slot.offset = offset;
    slot.max = Limit::fromText(point.max);
    slot.min = Limit::fromText(point.min);
    slot.zero = point.zero;
    slot.k = point.k;
    slot.offsetadd = point.offsetadd;
    slot.index = point.index;
    return slot;
}

void sortReadPoints(PointList& readPoints)
{
    std::vector<qint32> keys;
    keys.reserve(readPoints.size());
    for (const RegisterPoint& point : std::as_const(readPoints))
        keys.push_back(point.doubledAdd());
    PointList sorted;
    sorted.reserve(readPoints.size());
    // Each index occurs once in the order, so no point is moved from twice.
    for (int i : selectionOrder(keys))
        sorted << std::move(readPoints[i]);
    readPoints.swap(sorted);
}

// The builder starts with no open requests, so points never join requests that were in the plan
// before it.
PlanBuilder::PlanBuilder(Plan& plan, qint32 frameLen, const BuildOptions& options)
    : plan(plan), limits(frameLen), wideStepTwo(options.wideStepTwo)
{
}

void PlanBuilder::planPoint(const RegisterPoint& point)
{
    const bool wide = isTwoRegisterType(point.dtypeCode);
    // A two-register value takes both its registers, whatever the build's step (regbridge-early
    // also gives it two items of a bit request).
    const int planStep = wide && (wideStepTwo || isRegisterType(point.regCode)) ? 2 : 1;
    // Two wide register points at add 10 and 11 lie at 20 and 22. If the second joins the first's
    // request, its offset is 2 and the quantity grows from 2 to 4.
    addToPlan(plan, open, point, point.doubledAdd(), wide, planStep, limits,
              RequestFields<PollRequest>{&PollRequest::doubledStart, &PollRequest::reg});
}

void buildPlan(PointList& readPoints, qint32 frameLen, const BuildOptions& options, Plan& plan)
{
    if (readPoints.isEmpty())
        return;
    // Must come before planning: OpenRequests offers only the newest request, which is enough only
    // for ascending addresses.
    sortReadPoints(readPoints);
    qDebug("%d\n", int(readPoints.size()));
    PlanBuilder builder(plan, frameLen, options);
    for (const RegisterPoint& point : std::as_const(readPoints))
        builder.planPoint(point);
    qDebug("%d\n", int(plan.size()));
}
