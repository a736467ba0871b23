// The two XML files as each build reads them, then the plan and regplan's report of it.
//
// Input: byte 0 chooses the build (modulo 3: regbridge, regbridge-early, regbridge-lw); the rest
// is the device file, a zero byte, then the register map. Both files are named "f" (document
// element <f>) and lie in one directory made for the whole run.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fuzz_support.h"
#include "toolsupport/plan_checks.h"
#include "toolsupport/plan_report.h"
#include "toolsupport/plan_text.h"

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::setUpOnce();
    // On a memory file system where there is one: a write per input, no disk.
    static QTemporaryDir dir(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/rbfuzz-XXXXXX")
                                                       : QDir::tempPath() + QStringLiteral("/rbfuzz-XXXXXX"));
    fuzz::Input input(data, size);
    const Build builds[] = {Build::Regbridge, Build::Early, Build::Lw};
    const Build build = builds[input.byte() % 3];
    const QByteArray files = input.rest();
    const qsizetype split = files.indexOf('\0');
    writeFile(dir.filePath("f.xml"), split < 0 ? files : files.left(split));
    writeFile(dir.filePath("f_Reg.xml"), split < 0 ? QByteArray() : files.mid(split + 1));

    PlanReport report;
    if (readPlanReport(dir.path(), QStringLiteral("f"), build, report))
        formatPlan(report, planWarnings(report));
    return 0;
}
