#pragma once
// The planning step both builds share: a point joins the newest request of its unit and register
// type whose window it fits and that has room for another slot, or opens a new request. The
// builds differ in how they carry addresses (regbridge doubled, regbridge-lw as written) and in
// the field names of their requests, which `start` and `reg` name.
#include "config/poll_plan.h"

template <class Request>
struct RequestFields {
    qint32 Request::*start;
    RegCode Request::*reg;
};

// address is the point's address as the build carries it; planStep the items its value takes
// (at least its registers, so that the answer carries all of them).
template <class Request>
void addToPlan(QList<Request>& plan, const RegisterPoint& point, qint32 address, bool wide, int planStep,
               const PlanLimits& limits, RequestFields<Request> fields)
{
    for (int i = plan.size() - 1; i >= 0; --i) {
        Request& e = plan[i];
        const qint64 distance = qint64(address) - e.*fields.start;
        if (e.count() < kMaxSlots && e.id == point.id && e.*fields.reg == point.regCode
            && fitsWindow(point.regCode, distance, wide, limits)) {
            // The request asks for every item of every point it serves: the quantity grows to
            // this point's reach and never shrinks below an earlier point's.
            e.quantity = qint32(qMax<qint64>(e.quantity, distance + planStep));
            e.slotList << slotFor(point, qint32(distance));
            return;
        }
    }
    Request e;
    e.id = point.id;
    e.*fields.reg = point.regCode;
    e.*fields.start = address;
    e.quantity = planStep;
    e.slotList << slotFor(point, 0);
    plan << e;
}
