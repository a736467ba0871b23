#pragma once
// One point of the register map DIR/NAME_Reg.xml. Both builds read the same attributes; the
// codes are the table lookups of the texts (see type_texts.h).
#include <QList>
#include <QString>

#include "modbus/type_texts.h"

struct RegisterPoint {
    qint32 add = 0;            // attribute add as written
    QString dtype;             // attribute dtype
    DataTypeCode dtypeCode = TypeUnknown;
    qint32 id = 0;             // Modbus unit identifier
    QString reg;               // attribute reg
    RegCode regCode = RegUnknown;
    double zero = 0;
    double k = 0;
    QString min;               // empty: no lower limit
    QString max;               // empty: no upper limit
    qint32 index = 0;          // variable of the store
    qint32 offsetadd = 0;      // bit selector (regbridge-lw)

    // regbridge carries addresses doubled; all its plan arithmetic works on this value.
    // (Two's complement, as a 32-bit field: an add beyond 30 bits wraps.)
    qint32 doubledAdd() const { return qint32(quint32(add) * 2u); }
};

using PointList = QList<RegisterPoint>;
