#include "instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "toolsupport/document_element.h"
#include "toolsupport/command_line.h"
#include "toolsupport/plan_checks.h"
#include "toolsupport/plan_report.h"

namespace {

const QString kMapSuffix = QStringLiteral("_Reg.xml");
// The units start instances from here, whatever --etc says.
const QString kUnitsEtcDir = QStringLiteral("/etc/regbridge");

struct SourcePair {
    QString directory;
    QString baseName;
    QString devicePath() const { return directory + "/" + baseName + ".xml"; }
    QString mapPath() const { return directory + "/" + baseName + kMapSuffix; }
};

bool hasPair(const QString& directory, const QString& baseName)
{
    const SourcePair pair{directory, baseName};
    return QFileInfo(pair.devicePath()).isFile() && QFileInfo(pair.mapPath()).isFile();
}

// The configuration to copy: DIR/X.xml (or DIR/X_Reg.xml) names it; a directory holds it under
// the instance's name or as its only pair of files.
bool findSource(const QString& from, const QString& name, SourcePair& pair, QString& problem)
{
    const QFileInfo info(from);
    if (info.isDir()) {
        const QString directory = info.absoluteFilePath();
        if (hasPair(directory, name)) {
            pair = {directory, name};
            return true;
        }
        QStringList names;
        for (const QString& map : QDir(directory).entryList({"*" + kMapSuffix}, QDir::Files, QDir::Name)) {
            const QString baseName = map.chopped(kMapSuffix.size());
            if (hasPair(directory, baseName))
                names << baseName;
        }
        if (names.size() == 1) {
            pair = {directory, names.first()};
            return true;
        }
        problem = names.isEmpty()
                      ? QStringLiteral("%1 holds no pair X.xml, X_Reg.xml").arg(directory)
                      : QStringLiteral("%1 holds %2 configurations (%3): name one as --from %1/X.xml")
                            .arg(directory).arg(names.size()).arg(names.join(", "));
        return false;
    }
    QString path = info.absoluteFilePath();
    if (path.endsWith(kMapSuffix))
        path.chop(kMapSuffix.size());
    else if (path.endsWith(QLatin1String(".xml")))
        path.chop(4);
    const QFileInfo base(path);
    if (!hasPair(base.absolutePath(), base.fileName())) {
        problem = QStringLiteral("%1: no pair %2.xml, %2_Reg.xml there").arg(from, base.fileName());
        return false;
    }
    pair = {base.absolutePath(), base.fileName()};
    return true;
}

// Copies one file, its document element renamed to the instance's name.
bool copyRenamed(const QString& source, const QString& target, const QString& name, QString& problem)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("cannot read %1: %2").arg(source, in.errorString());
        return false;
    }
    QByteArray bytes = in.readAll();
    if (!renameDocumentElement(bytes, name.toLatin1())) {
        problem = QStringLiteral("%1 has no document element to rename").arg(source);
        return false;
    }
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || out.write(bytes) != bytes.size()) {
        problem = QStringLiteral("cannot write %1: %2").arg(target, out.errorString());
        return false;
    }
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

QString unitName(Build build, const QString& name)
{
    return buildName(build) + "@" + name + ".service";
}

int countSlots(const PlanReport& report)
{
    int count = 0;
    for (const PlannedRequest& request : report.requests)
        count += request.slotList.size();
    return count;
}

int layOut(const InstanceRequest& request, const QString& directory, const QString& program)
{
    SourcePair source;
    QString problem;
    if (!findSource(request.from, request.name, source, problem))
        return failWith(problem);
    if (!QDir().mkpath(directory))
        return failWith(QStringLiteral("cannot create %1").arg(directory));
    const QString target = directory + "/" + request.name;
    if (!copyRenamed(source.devicePath(), target + ".xml", request.name, problem)
        || !copyRenamed(source.mapPath(), target + kMapSuffix, request.name, problem))
        return failWith(problem);
    // A relative link holds in a root that is mounted elsewhere (an image, systemd-analyze --root).
    if (!QFile::link(QDir(directory).relativeFilePath(program), target))
        return failWith(QStringLiteral("cannot link %1 to %2").arg(target, program));

    PlanReport report;
    if (!readPlanReport(directory, request.name, request.build, report))
        return failWith(QStringLiteral("%1 does not read as %2 reads it (the reader's warning above)")
                            .arg(source.devicePath(), buildName(request.build)));
    printLine(QStringLiteral("%1: %2.xml and %2%3 from %4, %2 -> %5")
                  .arg(directory, request.name, kMapSuffix, source.directory, program));
    printLine(QStringLiteral("plan: %1 read points in %2 requests, %3 write points; cycTime %4 ms")
                  .arg(countSlots(report)).arg(report.requests.size())
                  .arg(report.map.writePoints.size()).arg(report.config.cycTime));
    const QStringList warnings = planWarnings(report);
    if (!warnings.isEmpty()) {
        printLine(QStringLiteral("%1 warning(s); regplan --build %2 %3.xml shows the whole plan:")
                      .arg(warnings.size()).arg(buildOptionName(request.build), target));
        for (const QString& warning : warnings)
            printLine("  " + warning);
    }
    printLine(QStringLiteral("enable and start it:"));
    printLine("  systemctl enable --now " + unitName(request.build, request.name));
    if (QDir(request.etcDir).absolutePath() != kUnitsEtcDir)
        printLine(QStringLiteral("(the units start instances from %1 only)").arg(kUnitsEtcDir));
    return 0;
}

}  // namespace

bool isInstanceName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_-]*$"));
    return pattern.match(name).hasMatch();
}

int addInstance(const InstanceRequest& request)
{
    const QString directory = QDir(request.etcDir).absoluteFilePath(request.name);
    const QString program = request.programDir + "/" + buildName(request.build);
    if (!QFileInfo(program).isExecutable())
        return failWith(QStringLiteral("%1 is not installed").arg(program));
    if (QFileInfo::exists(directory))
        return failWith(QStringLiteral("%1 exists: remove it first (regbridge-instance remove %2)")
                            .arg(directory, request.name));
    InstanceRequest resolved = request;
    if (resolved.from.isEmpty())
        resolved.from = request.examplesDir + (request.build == Build::Lw ? "/lw" : "");
    const int status = layOut(resolved, directory, program);
    if (status != 0)
        QDir(directory).removeRecursively();
    return status;
}

int removeInstance(const QString& etcDir, const QString& name)
{
    const QString directory = QDir(etcDir).absoluteFilePath(name);
    const QString link = directory + "/" + name;
    const QFileInfo linkInfo(link);
    if (!linkInfo.isSymLink())
        return failWith(QStringLiteral("%1 is no instance (no link %2)").arg(directory, link));
    const QString program = QFileInfo(linkInfo.symLinkTarget()).fileName();
    printLine("stop and disable it first, if it runs: systemctl disable --now " + program + "@" + name
              + ".service");
    for (const QString& file : {link, link + ".xml", link + kMapSuffix})
        QFile::remove(file);
    if (QDir().rmdir(directory))
        printLine(QStringLiteral("%1 removed").arg(directory));
    else
        printLine(QStringLiteral("%1 keeps files of its own; the instance's files are removed").arg(directory));
    return 0;
}
