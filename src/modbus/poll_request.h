#pragma once
// The records of a planned read request: one slot per point it serves. regbridge carries its
// start doubled; regbridge-lw's request (lw_request.h) carries addresses as written.
#include <QList>
#include <QString>
#include <QVector>

#include "modbus/type_texts.h"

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
