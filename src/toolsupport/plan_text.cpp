/*
 * Formats a plan report and its warnings as one text for printing. formatPlan writes the parts in
 * order into a string through a text stream: heading, settings, requests, write points, warnings.
 * Small helpers turn codes, limits and settings into words, and writeRequest and writePoints lay
 * out the tables. Some lines depend on the build, since Lw connects out to its device while the
 * others wait for devices to connect.
 */
#include "toolsupport/plan_text.h"

#include <QTextStream>

#include "config/address_list.h"
#include "config/ports.h"
#include "modbus/function_names.h"
#include "platform/socket_options.h"

namespace {

// Indexed by DataTypeCode, so the entries must keep the order of that enum, from TypeUnknown to
// TypeDouble.
const char* const kShortNames[] = {"?",     "Bit",  "Byte",    "Short",   "Word",   "Float",
                                   "Dword", "Long", "Float_1", "Dword_1", "Long_1", "Double"};

QString registerName(RegCode code, const QString& text)
{
    switch (code) {
    case RegCoils:
        return QStringLiteral("coils");
    case RegDiscreteInputs:
        return QStringLiteral("discrete inputs");
    case RegHolding:
        return QStringLiteral("holding registers");
    case RegInput:
        return QStringLiteral("input registers");
    default:
        // A code without a name of its own shows the text that was passed in, in quotes.
        return QStringLiteral("\"%1\"").arg(text);
    }
}

QString functionText(int function)
{
    // writeFunction returns 0 when the build makes no frame, so 0 must not be looked up as a
    // function code.
    return function == 0 ? QStringLiteral("none") : functionCodeText(function);
}

// At most six significant digits are kept: 1234567 is shown as 1.23457e+06.
QString number(double value) { return QString::number(value, 'g', 6); }
QString limit(const Limit& l) { return l.set ? number(l.value) : QStringLiteral("-"); }

QString settingsLine(const PlanReport& report)
{
    const DeviceConfig& c = report.config;
    // The same iPort setting has two meanings: the port of the device to call in Lw, the port to
    // listen on in the other builds.
    const QString device = report.build == Build::Lw
                               ? QStringLiteral("device at %1:%2").arg(c.ipAddress).arg(c.iPort)
                               : QStringLiteral("devices connect to port %1").arg(c.iPort);
    return QStringLiteral("%1; monitor port %2; poll every %3 ms; frameLen %4")
        .arg(device)
        .arg(monitorPort(c))
        .arg(c.cycTime)
        .arg(c.frameLen);
}

QString secondsText(const char* key, qint32 seconds, const QString& on)
{
    // The text `on` must contain %1, which receives the seconds. Zero and negative values both
    // read as off.
    return seconds > 0 ? on.arg(seconds) : QStringLiteral("%1 0: off").arg(QLatin1String(key));
}

QString addressesText(const QString& text)
{
    const AddressList list = parseAddressList(text);
    // A blank setting admits everyone, while a setting without a usable network admits no one.
    // Blank text therefore has to be tested before the empty list.
    if (text.trimmed().isEmpty())
        return QStringLiteral("any address");
    if (list.networks.isEmpty())
        return QStringLiteral("no address (deviceAllow names none that can be used)");
    QStringList networks;
    for (const auto& n : list.networks)
        networks << QStringLiteral("%1/%2").arg(n.first.toString()).arg(n.second);
    return networks.join(QLatin1Char(' '));
}

// The connection settings in force, defaults included.
QString connectionsLine(const PlanReport& report)
{
    const DeviceConfig& c = report.config;
    QStringList parts;
    parts << secondsText("deadAfter", c.deadAfter, QStringLiteral("dead after %1 s without a sign of life"));
    if (report.build == Build::Lw) {
        // Even with deadAfter switched off an attempt has to end, so a fixed limit takes its
        // place.
        parts << QStringLiteral("an attempt ends after %1 s at the latest, one a second at most")
                     .arg(c.deadAfter > 0 ? c.deadAfter : socketoptions::kAttemptLimitWhenOff);
    } else {
        parts << secondsText("silentAfter", c.silentAfter,
                             QStringLiteral("a silent head closed after %1 s while others wait"));
        parts << QStringLiteral("devices from %1, %2 at most").arg(addressesText(c.deviceAllow)).arg(kMaxDeviceConnections);
    }
    const QString monitor = c.monitorAddress.trimmed();
    parts << (monitor.isEmpty() ? QStringLiteral("monitor on every address")
                                : QStringLiteral("monitor on %1").arg(monitor));
    return QStringLiteral("connections: ") + parts.join(QStringLiteral("; "));
}

// How often the driver's log gets a status line.
QString logLine(const DeviceConfig& config)
{
    // Zero and negative values both mean no status lines; the value is shown as it was set.
    if (config.statusEvery > 0)
        return QStringLiteral("log: a status line every %1 s").arg(config.statusEvery);
    return QStringLiteral("log: no status lines (statusEvery %1)").arg(config.statusEvery);
}

// Writes the heading of one request and a row per slot. The item column adds the plain offset to
// the start, while the add column uses addressOf, which divides the offset first. With start 100,
// offset 6 and offsetPerAddress 2, item is 106 and add is 103; with offsetPerAddress 1 both are
// 106.
void writeRequest(QTextStream& out, int position, const PlannedRequest& r, bool offsetadd)
{
    out << QStringLiteral("request %1  unit %2  function %3 (%4)  start %5  quantity %6  answer %7 bytes\n")
               .arg(position)
               .arg(r.unit)
               .arg(int(r.reg))
               .arg(registerName(r.reg, QString()))
               .arg(r.start)
               .arg(r.quantity)
               .arg(answerSize(r.reg, r.quantity));
    out << "    offset   item    add  type      index          k       zero        min        max"
        << (offsetadd ? "  offsetadd\n" : "\n");
    for (const PollSlot& s : r.slotList) {
        // A negative width pads on the right, so the type name is left-aligned while the numbers
        // are right-aligned.
        out << QStringLiteral("  %1 %2 %3  %4 %5 %6 %7 %8 %9")
                   .arg(s.offset, 8)
                   .arg(qint64(r.start) + s.offset, 6)
                   .arg(r.addressOf(s), 6)
                   .arg(dataTypeShortName(s.dtypeCode), -7)
                   .arg(s.index, 6)
                   .arg(number(s.k), 10)
                   .arg(number(s.zero), 10)
                   .arg(limit(s.min), 10)
                   .arg(limit(s.max), 10);
        // The extra column hangs on the same flag as its heading above, so the two appear together
        // or not at all.
        if (offsetadd)
            out << QStringLiteral(" %1").arg(s.offsetadd, 10);
        out << '\n';
    }
}

void writePoints(QTextStream& out, const PlanReport& report)
{
    out << QStringLiteral("write points (the first of each variable is written)\n");
    out << "     index   unit    add  register           type     function (one value / more)\n";
    for (const RegisterPoint& p : report.map.writePoints)
        out << QStringLiteral("  %1 %2 %3  %4 %5  %6 / %7\n")
                   .arg(p.index, 8)
                   .arg(p.id, 6)
                   .arg(p.add, 6)
                   .arg(registerName(p.regCode, p.reg), -18)
                   .arg(dataTypeShortName(p.dtypeCode), -7)
                   .arg(functionText(writeFunction(report.build, p, 1)))
                   .arg(functionText(writeFunction(report.build, p, 2)));
}

}  // namespace

QString dataTypeShortName(DataTypeCode code)
{
    // A code past TypeDouble falls back to the entry for TypeUnknown, which keeps the index inside
    // the table.
    return QString::fromLatin1(kShortNames[code <= TypeDouble ? code : TypeUnknown]);
}

QString formatPlan(const PlanReport& report, const QStringList& warnings)
{
    QString text;
    QTextStream out(&text);
    // Both texts go in with a single arg call, so a percent sign followed by a digit in the path
    // is not taken for a place marker.
    out << QStringLiteral("%1 plan of %2\n").arg(buildName(report.build), report.mapPath);
    out << settingsLine(report) << '\n';
    out << connectionsLine(report) << '\n';
    out << logLine(report.config) << '\n';
    out << QStringLiteral("%1 read points in %2 requests, %3 write points\n")
               .arg(report.map.readPoints.size())
               .arg(report.requests.size())
               .arg(report.map.writePoints.size());
    const bool offsetadd = report.build == Build::Lw;
    for (int i = 0; i < report.requests.size(); ++i) {
        out << '\n';
        writeRequest(out, i, report.requests[i], offsetadd);
    }
    // Without write points the whole section is dropped, its headings included.
    if (!report.map.writePoints.isEmpty()) {
        out << '\n';
        writePoints(out, report);
    }
    out << '\n';
    if (warnings.isEmpty()) {
        out << "no warnings\n";
    } else {
        out << QStringLiteral("%1 warning%2\n").arg(warnings.size()).arg(warnings.size() == 1 ? "" : "s");
        for (const QString& w : warnings)
            out << "  " << w << '\n';
    }
    // The stream may still hold text in its buffer, so it is flushed before the string is
    // returned.
    out.flush();
    return text;
}
