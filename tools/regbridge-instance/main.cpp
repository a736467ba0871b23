// regbridge-instance: lays out and removes the instances that the units PROGRAM@NAME.service
// start from /etc/regbridge/NAME/.
#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include "instance.h"
#include "toolsupport/command_line.h"
#include "toolsupport/plan_report.h"

namespace {

const char kUsage[] =
    "usage: regbridge-instance add NAME --build regbridge|early|lw [--from PATH] [--etc DIR]\n"
    "       regbridge-instance remove NAME [--etc DIR]\n"
    "\n"
    "add lays out DIR/NAME (DIR is /etc/regbridge unless --etc says otherwise): NAME.xml and\n"
    "NAME_Reg.xml copied from PATH with their document element renamed to NAME, and the link\n"
    "NAME to the installed driver of the build. It reads both files back as that build does,\n"
    "prints the plan's size and regplan's warnings, and the command that enables the unit\n"
    "(regbridge@NAME.service, regbridge-early@NAME.service or regbridge-lw@NAME.service).\n"
    "PATH is DIR/X.xml, or a directory holding NAME.xml or a single pair X.xml, X_Reg.xml;\n"
    "without --from the installed example of the build is taken.\n"
    "remove prints the command that stops and disables the unit and removes the link and the\n"
    "two files.\n"
    "\n"
    "NAME: letters, digits, '_' and '-'.\n"
    "Exit status: 0 done, 1 failed (nothing is left behind), 2 bad arguments.\n";

}  // namespace

// All arguments are judged before any instance is touched: every usageError() returns ahead of the
// removeInstance() and addInstance() calls at the end.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    showOnlyWarnings();
    const QStringList args = app.arguments().mid(1);
    // Looked for ahead of the loop, so help wins over a mistake elsewhere on the line, and even
    // "--from --help" prints the text instead of taking --help as a path.
    if (args.contains("--help") || args.contains("-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    InstanceRequest request;
    request.etcDir = QStringLiteral("/etc/regbridge");
    request.programDir = QCoreApplication::applicationDirPath();
    // The path follows the place of the program: from /usr/bin it becomes
    // /usr/share/doc/regbridge/examples. cleanPath() resolves the ".." in the text alone and does
    // not ask whether the directory exists.
    request.examplesDir = QDir::cleanPath(request.programDir + "/../share/doc/regbridge/examples");
    bool buildGiven = false;
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--build")) {
            // hasValue is tested first, so args[++i] stays inside the list. The increment also
            // keeps the loop from reading the value again as a positional.
            if (!hasValue || !buildFromName(args[++i], request.build))
                return usageError(QStringLiteral("--build takes regbridge, early or lw"));
            buildGiven = true;
        } else if (a == QLatin1String("--from") || a == QLatin1String("--etc")) {
            // The next word is taken as the path even if it starts with '-'. A repeated option
            // replaces the earlier value.
            if (!hasValue)
                return usageError(a + QStringLiteral(" takes a path"));
            (a == QLatin1String("--from") ? request.from : request.etcDir) = args[++i];
        } else if (a.startsWith(QLatin1Char('-'))) {
            return usageError(QStringLiteral("unknown option %1").arg(a));
        } else {
            positional << a;
        }
    }
    // The size is compared first, because positional[0] may be read only when it exists.
    if (positional.size() != 2 || (positional[0] != "add" && positional[0] != "remove"))
        return usageError(QStringLiteral("add NAME or remove NAME"));
    request.name = positional[1];
    if (!isInstanceName(request.name))
        return usageError(QStringLiteral("NAME %1: letters, digits, '_' and '-' only").arg(request.name));
    if (positional[0] == "remove")
        return removeInstance(request.etcDir, request.name);
    // Asked for only once remove has returned. request.build starts as Build::Regbridge, so
    // without this test a forgotten --build would quietly lay out that build.
    if (!buildGiven)
        return usageError(QStringLiteral("add needs --build regbridge, early or lw"));
    return addInstance(request);
}
