#pragma once
// The requests of a plan being built that a further point may still join, looked up by unit and
// register type: for each pair, the positions of its requests that have room for another slot,
// oldest first.
//
// Points are planned in ascending address order, so no request starts below an older one of the
// same unit and register type, and a point that does not fit the window of the newest such
// request with room fits no older one either. That request alone is the one the point may join:
// the same one a search of all requests from the newest would find.
#include <QHash>
#include <QVector>

#include "modbus/type_texts.h"

class OpenRequests {
public:
    // The newest request of this unit and register type with room, or -1.
    int newest(qint32 id, RegCode reg) const;
    void opened(qint32 id, RegCode reg, int position);
    // The newest request of this unit and register type has no room left.
    void filled(qint32 id, RegCode reg);

private:
    static quint64 key(qint32 id, RegCode reg) { return quint64(quint32(id)) << 8 | reg; }

    QHash<quint64, QVector<int>> positions;
};
