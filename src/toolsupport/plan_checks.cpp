/*
 * Goes through a finished plan report and gathers one line of text per finding. planWarnings runs
 * the checks in a fixed order and each appends to the same list, so that order is the order of the
 * output; messages the readers left in the report are placed among them. The checks read the
 * report without changing it, and none needs the result of another.
 */
#include "toolsupport/plan_checks.h"

#include <QHash>

namespace {

QString pointText(const RegisterPoint& p)
{
    return QStringLiteral("variable %1 (unit %2, add %3)").arg(p.index).arg(p.id).arg(p.add);
}

QString typeConsequence(Build build, DataTypeCode known)
{
    // decodesType holds for every type under Lw, so checkTexts gets here with that build only when
    // the type text itself is unknown.
    if (build == Build::Lw)
        return QStringLiteral("is unknown: regbridge-lw plans and decodes it as \"%1\"").arg(dataTypeText(TypeFloat));
    const QString prefix = known == TypeUnknown ? QStringLiteral("is unknown")
                                                : QStringLiteral("is known only to regbridge-lw");
    return QStringLiteral("%1: %2 plans it as one register and stores nothing for it").arg(prefix, buildName(build));
}

// Register and data type texts and the scale of the read points, and write points that send nothing.
void checkTexts(const PlanReport& report, QStringList& warnings)
{
    for (const RegisterPoint& p : report.map.readPoints) {
        // An unknown register type is reported once; the scale and data type of such a point are
        // not examined further.
        if (p.regCode == RegUnknown) {
            warnings << QStringLiteral("%1: register type \"%2\" is unknown: it gets a request of its own "
                                       "and nothing is read for it")
                            .arg(pointText(p), p.reg);
            continue;
        }
        if (isRegisterType(p.regCode) && p.k == 0)
            warnings << QStringLiteral("%1: k is 0 (no k attribute?): every value stored for it is its zero, %2")
                            .arg(pointText(p))
                            .arg(p.zero);
        // The type is looked up from the text again, so the check does not depend on the code the
        // point carries in dtypeCode.
        const DataTypeCode known = dataTypeForText(p.dtype);
        if (isRegisterType(p.regCode) && (known == TypeUnknown || !decodesType(report.build, known)))
            warnings << QStringLiteral("%1: data type \"%2\" %3")
                            .arg(pointText(p), p.dtype, typeConsequence(report.build, known));
    }
    for (const RegisterPoint& p : report.map.writePoints) {
        // Function 0 means the build makes no frame for the point. Asking for one value is enough
        // here, and points that do get a frame need no warning.
        if (writeFunction(report.build, p, 1) != 0)
            continue;
        const QString type = p.regCode == RegUnknown ? QStringLiteral("unknown register type \"%1\"").arg(p.reg)
                                                     : QStringLiteral("register type \"%1\"").arg(p.reg);
        warnings << QStringLiteral("write to %1: %2 has no write in %3: nothing is sent")
                        .arg(pointText(p), type, buildName(report.build));
    }
}

void checkQuantities(const PlanReport& report, QStringList& warnings)
{
    for (int i = 0; i < report.requests.size(); ++i) {
        const PlannedRequest& r = report.requests[i];
        const bool bits = isBitType(r.reg);
        const int limit = bits ? kStandardMaxBits : kStandardMaxRegisters;
        // The limit itself still passes: 125 registers are accepted and 126 reported, 2000 bits
        // accepted and 2001 reported. Requests that are neither bits nor registers have no limit
        // to compare with.
        if ((bits || isRegisterType(r.reg)) && r.quantity > limit)
            warnings << QStringLiteral("request %1 (unit %2, function %3, start %4): quantity %5 is more than the "
                                       "%6 %7 a standard device answers")
                            .arg(i)
                            .arg(r.unit)
                            .arg(int(r.reg))
                            .arg(r.start)
                            .arg(r.quantity)
                            .arg(limit)
                            .arg(bits ? QStringLiteral("bits") : QStringLiteral("registers"));
    }
}

// Groups the write points by variable. QHash iterates in no defined order, so the list `order`
// keeps the variables by first appearance and gives the warnings a stable sequence.
void checkDuplicateWrites(const PlanReport& report, QStringList& warnings)
{
    QList<qint32> order;
    QHash<qint32, QStringList> places;
    for (const RegisterPoint& p : report.map.writePoints) {
        if (!places.contains(p.index))
            order << p.index;
        places[p.index] << QStringLiteral("unit %1 add %2").arg(p.id).arg(p.add);
    }
    for (qint32 index : order) {
        // The places stand in file order, so the first one is the point that gets written:
        // variable 7 at add 10 and later at add 20 gives one warning that lists both and names add
        // 10.
        const QStringList& at = places[index];
        if (at.size() > 1)
            warnings << QStringLiteral("write points: variable %1 appears %2 times (%3): only the first, %4, "
                                       "is written")
                            .arg(index)
                            .arg(at.size())
                            .arg(at.join(QStringLiteral(", ")), at.first());
    }
}

}  // namespace

// Settings the build has no use for, and settings outside their range.
void checkSettings(const PlanReport& report, QStringList& warnings)
{
    if (report.build == Build::Lw && !report.config.deviceAllow.trimmed().isEmpty())
        warnings << QStringLiteral("deviceAllow has no effect in regbridge-lw, which connects out to its device");
    warnings << report.config.rangeWarnings;
}

QStringList planWarnings(const PlanReport& report)
{
    QStringList warnings;
    checkSettings(report, warnings);
    warnings << report.map.pointWarnings;  // points left out or with doubtful values
    checkTexts(report, warnings);
    checkQuantities(report, warnings);
    checkDuplicateWrites(report, warnings);
    return warnings;
}
