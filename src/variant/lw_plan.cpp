/*
 * Groups register points into read requests and composes the frame for each. loadRegisterMap runs
 * the whole sequence: read the map, replace unknown data types, sort and plan the read points,
 * then build the frames. planPoint either joins a point to an existing request or opens a new one.
 * Frames come last because joining a point changes a request's quantity.
 */
#include "variant/lw_plan.h"

#include <QtGlobal>

#include "modbus/frames.h"

namespace lw {

namespace {

static_assert(kReadRequestSize == sizeof(PollRequest::requestFrame),
              "a request frame is one read request");

// Position of the newest request that point can join, or -1.
int findRequest(const Plan& plan, const RegisterPoint& point, const PlanLimits& limits, bool wide)
{
    // Searches backwards because points arrive by ascending address, so the latest requests are
    // the likeliest to be in reach. The subtraction is done in 64 bits so that distant addresses
    // cannot overflow.
    for (int i = plan.size() - 1; i >= 0; --i) {
        const PollRequest& e = plan[i];
        if (e.count() < kMaxSlots && e.id == point.id && e.regCode == point.regCode
            && fitsWindow(point.regCode, qint64(point.add) - e.start, wide, limits))
            return i;
    }
    return -1;
}

// The request's quantity becomes this point's reach, even when an earlier point reached further.
void extendRequest(PollRequest& e, const RegisterPoint& point, int planStep)
{
    // With a start of 100, a two-register point at 104 has offset 4 and sets the quantity to 6.
    const qint32 offset = qint32(qint64(point.add) - e.start);
    e.quantity = qint32(qint64(offset) + planStep);
    e.slotList << slotFor(point, offset);
}

void addRequest(Plan& plan, const RegisterPoint& point, int planStep)
{
    PollRequest e;
    e.id = point.id;
    e.regCode = point.regCode;
    e.start = point.add;
    e.quantity = planStep;
    e.slotList << slotFor(point, 0);
    plan << e;
}

}  // namespace

DataTypeCode effectiveType(DataTypeCode code)
{
    return code == TypeUnknown ? TypeFloat : code;
}

// Unknown codes count as Float, so they take two registers, as does every type not listed here.
int registersOf(DataTypeCode code)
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
    const int position = findRequest(plan, point, PlanLimits(frameLen), planStep > 1);
    if (position >= 0)
        extendRequest(plan[position], point, planStep);
    else
        addRequest(plan, point, planStep);
}

void buildPlan(PointList& readPoints, qint32 frameLen, Plan& plan)
{
    // An empty list leaves the plan as it was and prints neither count. Otherwise requests are
    // added to whatever the plan already holds.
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
    // Must precede planning; write points are converted too, though only read points are planned.
    for (PointList* points : {&map.readPoints, &map.writePoints})
        for (RegisterPoint& point : *points)
            point.dtypeCode = effectiveType(point.dtypeCode);
    buildPlan(map.readPoints, frameLen, plan);
    buildRequestFrames(plan);
    return true;
}

}  // namespace lw
