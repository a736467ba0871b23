#pragma once
// The poll plan: the read requests planned from the read points of the register map, each with
// one slot per point it serves. regbridge works on doubled addresses; regbridge-lw (namespace lw,
// variant/lw_plan.h) on addresses as written.
#include <QList>
#include <QString>
#include <QVector>

#include "config/build_options.h"
#include "config/register_point.h"

constexpr int kMaxSlots = 1024;  // a request never holds more; a further point starts a new one

// A limit of the register map: an empty text is no limit, any other text its decimal value (0
// when it is not a number).
struct Limit {
    bool set = false;
    double value = 0;
    static Limit fromText(const QString& text);
};

struct PollSlot {
    DataTypeCode dtypeCode = TypeUnknown;
    qint32 offset = 0;     // from the request's start: bits or registers (doubled in regbridge)
    Limit max;
    Limit min;
    double zero = 0;
    double k = 0;
    qint32 offsetadd = 0;  // regbridge-lw only
    qint32 index = 0;
};

struct PollRequest {
    qint32 id = 0;
    RegCode reg = RegUnknown;
    qint32 doubledStart = 0;   // the frame carries doubledStart / 2 as its start address
    qint32 quantity = 0;       // sent unhalved
    QVector<PollSlot> slotList;  // 1 to kMaxSlots; named so because "slots" is a Qt keyword
    int count() const { return slotList.size(); }
};

using Plan = QList<PollRequest>;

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

// Sorts the read points ascending by doubled address (selection of the largest remaining).
void sortReadPoints(PointList& readPoints);
// Adds one point to the plan (points arrive in sorted order).
void planPoint(Plan& plan, const RegisterPoint& point, qint32 frameLen, const BuildOptions& options);
// Sorts the read points and plans them one by one; reports the number of read points and then
// the number of requests ("%d\n") on the debug channel. Does nothing for an empty list.
void buildPlan(PointList& readPoints, qint32 frameLen, const BuildOptions& options, Plan& plan);
