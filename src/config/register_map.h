#pragma once
// The register map DIR/NAME_Reg.xml: one point per child element of the document element, each
// sorted by its access text into the read list, the write list or both.
#include <QString>
#include <QStringList>

#include "config/poll_plan.h"
#include "modbus/build_options.h"
#include "modbus/register_point.h"

constexpr int kMaxPoints = 200000;  // a register map with more is refused

struct RegisterMap {
    PointList readPoints;   // every point that is not write-only, in file order
    PointList writePoints;  // every point that is not read-only, in file order
    QStringList pointWarnings;  // the warnings about points left out or doubtful, in file order
};

// Appends the points of DIR/NAME_Reg.xml to map, emitting the file's path on the debug channel
// first when logPath is set. A point whose index names no variable of the store, or whose add or
// id lies beyond 16 or 8 bits, is left out, and one with doubtful values (point_faults.h) kept;
// each of them is warned about once, naming its line, and the warning is kept in pointWarnings.
// A read point whose register type text is none of the four is reported once, with a warning;
// it is polled by no frame. Returns false, leaving map alone, after the warning "Line %d,
// column %d: %s" or "The file is not a runconfig file" when the file cannot be parsed, holds more
// than 64 MiB or kMaxPoints points or a point with an element inside, or when its document
// element is not named baseName.
bool readRegisterMap(const QString& directory, const QString& baseName, bool logPath, RegisterMap& map);

// regbridge and regbridge-early: reads the map (path logged) and plans its read points.
bool loadRegisterMap(const QString& directory, const QString& baseName, qint32 frameLen,
                     const BuildOptions& options, RegisterMap& map, Plan& plan);
