#pragma once
// One point of the register map DIR/NAME_Reg.xml. Both builds read the same attributes; the
// codes are the table lookups of the texts (see type_texts.h).
#include <QList>
#include <QString>

#include "config/type_texts.h"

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
    qint32 doubledAdd() const { return add * 2; }
};

using PointList = QList<RegisterPoint>;
