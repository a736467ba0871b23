#pragma once
// A configuration as one build reads it, described for people: the read requests it plans, with
// the answer each provokes, and the point lists. regplan prints it; plan_checks.h finds in it what
// will surprise an integrator.
#include <QList>
#include <QString>
#include <QVector>

#include "config/device_config.h"
#include "config/poll_plan.h"
#include "config/register_map.h"
#include "modbus/build_options.h"

namespace lw {
struct PollRequest;
}

// One planned read request as it goes on the wire, whichever build planned it.
struct PlannedRequest {
    qint32 unit = 0;
    RegCode reg = RegUnknown;  // the read function code
    qint32 start = 0;          // start address sent
    qint32 quantity = 0;       // coils or registers asked for
    int offsetPerAddress = 1;  // 2 in regbridge, whose offsets are differences of doubled addresses
    QVector<PollSlot> slotList;

    // The address a slot's point carries in the register map.
    qint64 addressOf(const PollSlot& slot) const { return start + slot.offset / offsetPerAddress; }
};

PlannedRequest plannedRequest(const PollRequest& request);
PlannedRequest plannedRequest(const lw::PollRequest& request);

struct PlanReport {
    Build build = Build::Regbridge;
    QString mapPath;
    DeviceConfig config;
    RegisterMap map;  // readPoints in the planner's order, writePoints in file order
    QList<PlannedRequest> requests;
};

// Reads DIR/NAME.xml and then DIR/NAME_Reg.xml with the readers and planner of `build`, which
// report failures on the warning channel. False when either file fails to read (the register map
// is not read when the device file fails, as in the drivers).
bool readPlanReport(const QString& directory, const QString& baseName, Build build, PlanReport& report);

// Bytes of a standard answer to a read request: 9 + 2 x quantity for registers,
// 9 + ceil(quantity / 8) for bits.
qint64 answerSize(RegCode reg, qint32 quantity);

// Whether `build` converts values of a data type at all (regbridge knows seven of the eleven).
bool decodesType(Build build, DataTypeCode type);

// The function code of the frame that `build` sends to write `valueCount` values to `point`;
// 0 when no frame applies.
int writeFunction(Build build, const RegisterPoint& point, int valueCount);

// The build named on the tools' command lines: "regbridge", "early" or "lw".
bool buildFromName(const QString& name, Build& build);
QString buildOptionName(Build build);
