#pragma once
// The poll plan: the read requests planned from the read points of the register map, each with
// one slot per point it serves. regbridge works on doubled addresses; regbridge-lw (namespace lw,
// config/lw_plan.h) on addresses as written.
#include "config/open_requests.h"
#include "modbus/build_options.h"
#include "modbus/poll_request.h"
#include "modbus/register_point.h"

// The window one request may span, so that its answer (nine bytes, then two per register or one
// per eight bits) stays within frameLen bytes. Zero or negative for a frameLen of 10 or less.
struct PlanLimits {
    qint64 maxRegs;
    qint64 maxBits;
    explicit PlanLimits(qint32 frameLen) : maxRegs((qint64(frameLen) - 9) / 2), maxBits(16 * maxRegs) {}
};

// Whether a point of register type reg, distance items after a request's start, still lies in
// that request's window; a wide value must fit with its second register. A point of none of the
// four register types never fits.
bool fitsWindow(RegCode reg, qint64 distance, bool wide, const PlanLimits& limits);
// The slot of a point that lies offset items after its request's start.
PollSlot slotFor(const RegisterPoint& point, qint32 offset);

// Sorts the read points ascending by doubled address, in the order a selection of the largest
// remaining point gives (equal addresses included).
void sortReadPoints(PointList& readPoints);

// Adds points to a plan, one at a time, in sorted order (sortReadPoints).
class PlanBuilder {
public:
    PlanBuilder(Plan& plan, qint32 frameLen, const BuildOptions& options);
    void planPoint(const RegisterPoint& point);

private:
    Plan& plan;
    const PlanLimits limits;
    const bool wideStepTwo;
    OpenRequests open;
};

// Sorts the read points and plans them one by one; reports the number of read points and then
// the number of requests ("%d\n") on the debug channel. Does nothing for an empty list.
void buildPlan(PointList& readPoints, qint32 frameLen, const BuildOptions& options, Plan& plan);
