// regplan: reads a driver's two configuration files as the chosen build does and prints the poll
// plan it makes of them, with what will surprise an integrator.
#include <QCoreApplication>
#include <QStringList>

#include "process/exe_path.h"
#include "toolsupport/command_line.h"
#include "toolsupport/plan_checks.h"
#include "toolsupport/plan_text.h"

namespace {

const char kUsage[] =
    "usage: regplan [--build regbridge|early|lw] DIR/NAME.xml\n"
    "\n"
    "Reads DIR/NAME.xml and DIR/NAME_Reg.xml exactly as the chosen build does (default\n"
    "regbridge) and prints its poll plan: every read request with its unit, function, start,\n"
    "quantity and answer size, the slots that it feeds, the write points, then warnings about\n"
    "what the build will do unexpectedly. The path may also be the driver's own path (DIR/NAME)\n"
    "or the register map (DIR/NAME_Reg.xml).\n"
    "\n"
    "  --build B   regbridge, early (regbridge-early) or lw (regbridge-lw)\n"
    "  --help      this text\n"
    "\n"
    "Exit status: 0 when both files were read (with or without warnings), 1 when a file\n"
    "cannot be read (the driver's own warning is shown), 2 when the arguments are wrong.\n";

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    showOnlyWarnings();
    Build build = Build::Regbridge;
    QString path;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Arguments are taken from left to right: an error that stands before --help is reported
        // and the help is not reached.
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == QLatin1String("--build")) {
            // The index is checked before args[i + 1] is read, and i steps over the value only
            // after the name was accepted. With several --build options the last one counts.
            if (i + 1 >= args.size() || !buildFromName(args[i + 1], build))
                return usageError(QStringLiteral("--build takes regbridge, early or lw"));
            ++i;
        } else if (a.startsWith(QLatin1Char('-'))) {
            return usageError(QStringLiteral("unknown option %1").arg(a));
        } else if (!path.isEmpty()) {
            return usageError(QStringLiteral("one configuration at a time"));
        } else {
            path = a;
        }
    }
    // An empty argument also ends here, since it leaves path empty.
    if (path.isEmpty())
        return usageError(QStringLiteral("no configuration given"));

    const QString mapSuffix = QStringLiteral("_Reg.xml");
    // Cuts the eight characters of the suffix, so "plant/a_Reg.xml" becomes "plant/a", the same
    // form as the driver's own path. Other forms go to splitExecutablePath() as they were typed.
    if (path.endsWith(mapSuffix))
        path.chop(mapSuffix.size());
    const ConfigLocation location = splitExecutablePath(path);
    PlanReport report;
    // No plan is printed unless the read succeeded, so a script can rely on the exit status.
    if (!readPlanReport(location.directory, location.baseName, build, report))
        return kExitFailure;
    // The warnings are drawn from the same report and become part of the printed text. They do not
    // alter the exit status, so a caller that cares about them must read the output.
    std::fputs(qUtf8Printable(formatPlan(report, planWarnings(report))), stdout);
    return 0;
}
