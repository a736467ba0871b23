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

// Sorts the read points ascending by doubled address (selection of the largest remaining).
void sortReadPoints(PointList& readPoints);
// Adds one point to the plan (points arrive in sorted order).
void planPoint(Plan& plan, const RegisterPoint& point, qint32 frameLen, const BuildOptions& options);
