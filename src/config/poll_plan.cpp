#include "config/poll_plan.h"

#include <QtGlobal>

#include "config/plan_building.h"

namespace {

bool isTwoRegisterType(DataTypeCode code)
{
    return code == TypeFloat || code == TypeLong || code == TypeDword;
}

}  // namespace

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
    const int n = readPoints.size();
    for (int i = 0; i < n - 1; ++i) {
        const int last = n - 1 - i;
        int best = 0;
        qint32 key = readPoints[0].doubledAdd();
        for (int j = 1; j <= last; ++j) {
            if (readPoints[j].doubledAdd() > key) {
                best = j;
                key = readPoints[j].doubledAdd();
            }
        }
        readPoints.swapItemsAt(last, best);
    }
}

void planPoint(Plan& plan, const RegisterPoint& point, qint32 frameLen, const BuildOptions& options)
{
    const bool wide = isTwoRegisterType(point.dtypeCode);
    // A two-register value takes both its registers, whatever the build's step (regbridge-early
    // also gives it two items of a bit request).
    const int planStep = wide && (options.wideStepTwo || isRegisterType(point.regCode)) ? 2 : 1;
    addToPlan(plan, point, point.doubledAdd(), wide, planStep, PlanLimits(frameLen),
              RequestFields<PollRequest>{&PollRequest::doubledStart, &PollRequest::reg});
}

void buildPlan(PointList& readPoints, qint32 frameLen, const BuildOptions& options, Plan& plan)
{
    if (readPoints.isEmpty())
        return;
    sortReadPoints(readPoints);
    qDebug("%d\n", int(readPoints.size()));
    for (const RegisterPoint& point : readPoints)
        planPoint(plan, point, frameLen, options);
    qDebug("%d\n", int(plan.size()));
}
