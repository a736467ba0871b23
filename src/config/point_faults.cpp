/*
 * Judges the attribute texts of a point element themselves, because converting a bad integer gives
 * 0 and leaves no trace of it. findPointFaults sorts what it finds into excluding faults, which
 * cost the point its place, and doubtful ones, which keep it with the converted value.
 * pointFaultWarning then joins one of the two lists into a single message. The texts of dtype,
 * reg, rtype and offsetadd are not judged here.
 */
#include "config/point_faults.h"

#include <cmath>

#include "modbus/poll_request.h"
#include "rtdb/rtdb_layout.h"

namespace {

constexpr qint64 kMaxAdd = 65535;  // a Modbus address is 16 bits
constexpr qint64 kMaxId = 255;     // and a unit identifier 8

enum class Whole { Absent, InRange, Outside, NotWhole };

// Digits with an optional sign, white space around them allowed as the conversion allows it.
bool isWholeNumberText(QStringView text)
{
    text = text.trimmed();
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-'))
        text = text.mid(1);
    // White space alone or a lone sign is not a number.
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The shape is tested before the size, so digits too long for 64 bits count as Outside, not as
// NotWhole. With a range of 0 to 65535, "+7" is InRange, "-1" and "65536" are Outside and "0x10"
// is NotWhole.
Whole wholeNumber(QStringView text, qint64 low, qint64 high)
{
    if (text.isEmpty())
        return Whole::Absent;  // reads as 0, as an absent attribute does
    if (!isWholeNumberText(text))
        return Whole::NotWhole;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok && value >= low && value <= high ? Whole::InRange : Whole::Outside;
}

QString quoted(const char* name, QStringView text)
{
    return QStringLiteral("%1 \"%2\"").arg(QLatin1StringView(name), text);
}

// add and id: out of range leaves the point out; no whole number at all reads as 0, as ever.
void checkAddressPart(const XmlElement& e, const char* name, qint64 high, PointFaults& faults)
{
    const QStringView text = e.attribute(name);
    switch (wholeNumber(text, 0, high)) {
    case Whole::Outside:
        faults.excluding << QStringLiteral("%1 is outside 0-%2").arg(quoted(name, text)).arg(high);
        break;
    case Whole::NotWhole:
        faults.doubtful << QStringLiteral("%1 is not a whole number, taken as 0").arg(quoted(name, text));
        break;
    default:
        break;
    }
}

// The message shows what the conversion really gives: "abc" is taken as 0 and "1e999" as inf. An
// empty text is no fault.
void checkScale(const XmlElement& e, const char* name, PointFaults& faults)
{
    const QStringView text = e.attribute(name);
    if (text.isEmpty())
        return;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        faults.doubtful << QStringLiteral("%1 is not a finite number, taken as %2")
                               .arg(quoted(name, text), QString::number(value));
}

// Unlike checkScale, this accepts a written "inf"; only nan and texts that fail to convert are
// doubtful.
void checkLimit(const XmlElement& e, const char* name, PointFaults& faults)
{
    const QStringView text = e.attribute(name);
    if (text.isEmpty())
        return;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || std::isnan(value))
        faults.doubtful << QStringLiteral("%1 is not a number, taken as the limit %2")
                               .arg(quoted(name, text), QString::number(Limit::fromText(text.toString()).value));
}

}  // namespace

PointFaults findPointFaults(const XmlElement& e)
{
    PointFaults faults;
    const QStringView index = e.attribute("index");
    const Whole variable = wholeNumber(index, 0, rtdb::kVariableCount - 1);
    // Stricter than for add and id: a text that is no whole number would read as 0 and make the
    // point feed variable 0, so it excludes the point. An absent index passes and does mean
    // variable 0.
    if (variable == Whole::Outside || variable == Whole::NotWhole)
        faults.excluding << QStringLiteral("%1 is not a whole number from 0 to %2")
                                .arg(quoted("index", index))
                                .arg(rtdb::kVariableCount - 1);
    checkAddressPart(e, "add", kMaxAdd, faults);
    checkAddressPart(e, "id", kMaxId, faults);
    checkScale(e, "k", faults);
    checkScale(e, "zero", faults);
    checkLimit(e, "max", faults);
    checkLimit(e, "min", faults);
    return faults;
}

QString pointFaultWarning(qint64 line, qint32 index, const PointFaults& faults)
{
    const QString separator = QStringLiteral("; ");
    // Excluding faults win, and doubtful ones of the same point go unmentioned. The joined texts
    // are filled in last, so a percent sign in them is not taken for a place marker.
    if (!faults.excluding.isEmpty())
        return QStringLiteral("Register map, line %1: %2: the point is left out")
            .arg(line)
            .arg(faults.excluding.join(separator));
    if (!faults.doubtful.isEmpty())
        return QStringLiteral("Register map, line %1 (variable %2): %3")
            .arg(line)
            .arg(index)
            .arg(faults.doubtful.join(separator));
    return QString();
}
