#pragma once
// The planning step both builds share: a point joins the newest request of its unit and register
// type whose window it fits and that has room for another slot, or opens a new request. The
// builds differ in how they carry addresses (regbridge doubled, regbridge-lw as written) and in
// the field names of their requests, which `start` and `reg` name.
#include "config/open_requests.h"
#include "config/poll_plan.h"

template <class Request>
struct RequestFields {
    qint32 Request::*start;
    RegCode Request::*reg;
};

// address is the point's address as the build carries it; planStep the items its value takes
// (at least its registers, so that the answer carries all of them). Points come in ascending
// order of address; open holds the plan's requests with room.
template <class Request>
void addToPlan(QList<Request>& plan, OpenRequests& open, const RegisterPoint& point, qint32 address, bool wide,
               int planStep, const PlanLimits& limits, RequestFields<Request> fields)
{
    const int position = open.newest(point.id, point.regCode);
    if (position >= 0) {
        Request& e = plan[position];
        const qint64 distance = qint64(address) - e.*fields.start;
        if (fitsWindow(point.regCode, distance, wide, limits)) {
            // The request asks for every item of every point it serves: the quantity grows to
            // this point's reach and never shrinks below an earlier point's.
            e.quantity = qint32(qMax<qint64>(e.quantity, distance + planStep));
            e.slotList << slotFor(point, qint32(distance));
            if (e.count() == kMaxSlots)
                open.filled(point.id, point.regCode);
            return;
        }
    }
    Request e;
    e.id = point.id;
    e.*fields.reg = point.regCode;
    e.*fields.start = address;
    e.quantity = planStep;
    e.slotList << slotFor(point, 0);
    plan << std::move(e);
    open.opened(point.id, point.regCode, int(plan.size() - 1));
}
