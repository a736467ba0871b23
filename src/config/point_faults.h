#pragma once
// The attribute values of a point element that the driver cannot take as they are written.
#include <QString>
#include <QStringList>

#include "config/xml_file.h"

struct PointFaults {
    // Each one makes the point unusable: an index that names no variable of the store, an add
    // or id beyond what a Modbus frame carries. Such a point is left out.
    QStringList excluding;
    // Each one is taken as its conversion gives it, which is likely not what was meant: an add
    // or id that is no whole number (0), a k or zero that is no finite number, a max or min that
    // is no number.
    QStringList doubtful;
};

PointFaults findPointFaults(const XmlElement& element);

// The one warning for a point with faults, naming the line of its element and, for a point that
// is kept, the variable it feeds: "Register map, line LINE: ..."; empty without faults.
QString pointFaultWarning(qint64 line, qint32 index, const PointFaults& faults);
