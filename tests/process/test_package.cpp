// The Debian package as an integrator meets it: built by scripts/package, unpacked into a
// temporary root, an instance laid out there by the packaged regbridge-instance and the packaged
// driver started from it against regsim; its dependencies, and its units read by systemd-analyze.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "modbus/type_texts.h"
#include "rtdb/rtdb_view.h"
#include "support/driver_process.h"
#include "support/temp_config.h"

namespace {

// Runs outside commands as child processes and judges them by exit code and captured text.
// runCommand waits for the program and returns a CommandRun whose exitCode stays -1 unless the
// program ended normally, so a failed start, a timeout and a crash all fail a check for 0. The
// tests of InstalledRoot fill a temporary root first, by dpkg-deb -x or by cmake --install, and
// only then use the programs and units found in it. Steps that later ones build on are ASSERTs, so
// a broken install stops a test at its cause.
struct CommandRun {
    int exitCode = -1;
    QString out;
    QString err;
};

CommandRun runCommand(const QString& program, const QStringList& arguments, int timeoutMs = 90000)
{
    QProcess process;
    process.start(program, arguments);
    CommandRun result;
    // waitForFinished is also false when the program could not be started, so a missing program
    // takes this branch too. The exit status is tested because exitCode() means nothing after a
    // crash.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        // Waits for the killed child to be gone, so that its last standard error can be read and
        // the QProcess is not destroyed while the child runs.
        process.waitForFinished(5000);
        // Only standard error survives this path: out stays empty and exitCode keeps its -1.
        result.err = QString::fromUtf8(process.readAllStandardError()) + "\n(did not finish)";
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// A temporary root holding what was installed into it.
class InstalledRoot : public ::testing::Test {
protected:
    // Only a path: QTemporaryDir makes work itself, while root inside it comes into being when
    // dpkg-deb or cmake first writes there.
    QString root() const { return work.filePath("root"); }
    // Fits both ways of filling the root: the package carries usr/bin, and the cmake installs get
    // root()/usr as their prefix.
    QString installed(const QString& program) const { return root() + "/usr/bin/" + program; }

    // Googletest makes a new fixture for each test, so no test sees another's root; the directory
    // is deleted with the fixture.
    QTemporaryDir work;
};

// scripts/package, then dpkg -x into the root: the programs, documents and units are there, the
// dependencies name runtime libraries only, and the packaged driver runs from an instance that
// the packaged regbridge-instance lays out.
TEST_F(InstalledRoot, PackageUnpacksAndRunsFromAnInstance)
{
    const CommandRun built = runCommand(QStringLiteral(REGBRIDGE_SOURCE_DIR "/scripts/package"),
                                        {"--no-build", "--build-dir", REGBRIDGE_BUILD_DIR, "--output", work.filePath("out")});
    ASSERT_EQ(built.exitCode, 0) << qPrintable(built.out + built.err);
    // The script's standard output has to be the package's path and nothing else, since all of it,
    // less the surrounding white space, is handed to dpkg-deb.
    const QString deb = built.out.trimmed();
    ASSERT_TRUE(deb.endsWith(".deb")) << qPrintable(deb);
    // -x only unpacks the files: no maintainer script runs and the system's package database is
    // untouched, so the test needs no root rights.
    const CommandRun unpacked = runCommand("dpkg-deb", {"-x", deb, root()});
    ASSERT_EQ(unpacked.exitCode, 0) << qPrintable(unpacked.err);

    const CommandRun info = runCommand("dpkg-deb", {"--info", deb});
    ASSERT_EQ(info.exitCode, 0) << qPrintable(info.err);
    QString depends;
    // dpkg-deb indents the control fields, hence the trimming; startsWith keeps a Pre-Depends line
    // out. Without a Depends line the string stays empty and the checks for needed libraries fail.
    for (const QString& line : info.out.split('\n'))
        if (line.trimmed().startsWith("Depends:"))
            depends = line.trimmed();
    // A part of the name is enough, so libqt6core6t64 or a version bound after the name passes as
    // well.
    for (const char* needed : {"libc6", "libstdc++6", "libqt6core6", "libqt6network6", "libqt6widgets6"})
        EXPECT_TRUE(depends.contains(needed)) << needed << " missing: " << qPrintable(depends);
    // Matched as parts of names too: "-dev" catches any development package, whatever library it
    // belongs to.
    for (const char* testOnly : {"libmodbus", "python", "pymodbus", "gtest", "gmock", "benchmark", "-dev"})
        EXPECT_FALSE(depends.contains(testOnly)) << testOnly << " in " << qPrintable(depends);

    // The paths start with a slash and are appended to root() as they stand. exists() follows
    // links, so a link whose target is missing fails here.
    for (const char* file : {"/usr/bin/regbridge", "/usr/bin/regbridge-early", "/usr/bin/regbridge-lw",
                             "/usr/bin/rtdbctl", "/usr/bin/regmon", "/usr/bin/regplan", "/usr/bin/regsim",
                             "/usr/bin/regbridge-instance", "/usr/share/doc/regbridge/README.md",
                             "/usr/share/doc/regbridge/examples/regbridge_Reg.xml",
                             "/usr/share/doc/regbridge/examples/lw/regbridge_Reg.xml",
                             "/usr/lib/systemd/system/regbridge@.service",
                             "/usr/lib/systemd/system/regbridge-early@.service",
                             "/usr/lib/systemd/system/regbridge-lw@.service", "/usr/lib/sysusers.d/regbridge.conf"})
        EXPECT_TRUE(QFileInfo::exists(root() + file)) << file;

    // A configuration under another base name: the instance command renames its document elements.
    TempConfigDir source;
    const quint16 devicePort = freePort();
    // The driver's monitor listens on rmtPort + 5002, so the device file gets the port less 5002:
    // 40000 is written as 34998.
    const quint16 monitorPort = freePort();
    source.writeDeviceFile("plant", {{"cycTime", "50"},
                                     {"iPort", QString::number(devicePort)},
                                     {"rmtPort", QString::number(monitorPort - 5002)},
                                     {"frameLen", "255"}});
    source.writeRegisterMap("plant", {QStringLiteral("rtype=\"rw\" reg=\"%1\" dtype=\"%2\" id=\"1\" add=\"100\" "
                                                     "index=\"5\" k=\"1\"")
                                          .arg(regText(RegHolding), dataTypeText(TypeWord))});
    // Holding register 100 is the map's add="100"; with k="1" its 1234 must arrive unchanged in
    // variable 5.
    source.writeFile("values.txt", "hr 100 1234\n");

    const QString etc = root() + "/etc/regbridge";
    const CommandRun added = runCommand(installed("regbridge-instance"),
                          {"add", "pump1", "--build", "regbridge", "--from", source.filePath("plant.xml"), "--etc", etc});
    ASSERT_EQ(added.exitCode, 0) << qPrintable(added.out + added.err);
    EXPECT_TRUE(added.out.contains("plan: 1 read points in 1 requests, 1 write points")) << qPrintable(added.out);
    EXPECT_TRUE(added.out.contains("systemctl enable --now regbridge@pump1.service")) << qPrintable(added.out);
    // Both sides are resolved through links, so this holds when the instance's pump1 leads to the
    // packaged program; a separate copy would fail.
    EXPECT_EQ(QFileInfo(etc + "/pump1/pump1").canonicalFilePath(), QFileInfo(installed("regbridge")).canonicalFilePath());

    RtdbView store;
    ASSERT_TRUE(store.attach(1));
    // Clears the variable before the driver starts, so that a 1234 left by an earlier run cannot
    // satisfy the wait below.
    store.setValue(0, 5, 0.0);
    DriverProcess driver(etc + "/pump1/pump1");
    ASSERT_TRUE(driver.start());
    ASSERT_TRUE(waitUntil([&] { return portListens(devicePort); }, 10000)) << driver.errorOutput().constData();
    QProcess sim;
    // regsim connects to the driver, not the other way round, so it starts only once the device
    // port listens. Its 30 seconds exceed the 15 that the value is given to arrive.
    sim.start(installed("regsim"), {"--connect", QStringLiteral("127.0.0.1:%1").arg(devicePort), "--echo-header",
                                    "--values", source.filePath("values.txt"), "--seconds", "30"});
    EXPECT_TRUE(waitUntil([&] { return store.value(0, 5) == 1234.0; }, 15000))
        << driver.errorOutput().constData() << sim.readAllStandardError().constData();
    EXPECT_EQ(driver.terminate(), 0);
    sim.terminate();
    // Without this wait the QProcess could be destroyed while regsim is still running.
    sim.waitForFinished(10000);

    // An instance is added once; remove takes it away.
    const CommandRun again = runCommand(installed("regbridge-instance"), {"add", "pump1", "--build", "lw", "--etc", etc});
    // The second add asks for another build and is refused all the same: the instance's name
    // decides, not the build.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains("exists: remove it first")) << qPrintable(again.err);
    const CommandRun removed = runCommand(installed("regbridge-instance"), {"remove", "pump1", "--etc", etc});
    EXPECT_EQ(removed.exitCode, 0) << qPrintable(removed.err);
    EXPECT_TRUE(removed.out.contains("systemctl disable --now regbridge@pump1.service")) << qPrintable(removed.out);
    EXPECT_FALSE(QFileInfo::exists(etc + "/pump1"));
}

// cmake --install into the root: systemd-analyze verify reads each build's unit for an instance
// laid out there without a complaint.
TEST_F(InstalledRoot, UnitsPassSystemdAnalyzeVerify)
{
    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    if (analyze.isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed (Debian package systemd; scripts/setup installs it)";
    const CommandRun install = runCommand("cmake", {"--install", REGBRIDGE_BUILD_DIR, "--prefix", root() + "/usr"});
    ASSERT_EQ(install.exitCode, 0) << qPrintable(install.out + install.err);
    // The units' ExecStart must exist in the root: an instance of each build, and the host's units
    // that every service depends on (sysinit.target and the like).
    const QString etc = root() + "/etc/regbridge";
    const QString unitDir = root() + "/usr/lib/systemd/system";
    // A unit that the install already put into the root is kept, so the host's file of the same
    // name never replaces the one under test. Where /lib is a link to /usr/lib, the second pass
    // finds the files already copied.
    for (const char* host : {"/usr/lib/systemd/system", "/lib/systemd/system"})
        for (const QFileInfo& unit : QDir(host).entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
            if (!QFileInfo::exists(unitDir + "/" + unit.fileName()))
                QFile::copy(unit.absoluteFilePath(), unitDir + "/" + unit.fileName());
    const struct {
        const char* build;
        const char* unit;
    } builds[] = {{"regbridge", "regbridge@verify1"}, {"early", "regbridge-early@verify2"}, {"lw", "regbridge-lw@verify3"}};
    for (const auto& b : builds) {
        // The part after the '@': "regbridge@verify1" gives "verify1". The three names differ
        // because all instances share one etc directory, where a name can be added once.
        const QString instance = QString::fromLatin1(b.unit).section('@', 1);
        const CommandRun added = runCommand(installed("regbridge-instance"), {"add", instance, "--build", b.build, "--etc", etc});
        ASSERT_EQ(added.exitCode, 0) << qPrintable(added.out + added.err);
        // With --root the unit's path is taken inside the root. It names an instance, which
        // systemd resolves to the template, such as regbridge@.service.
        const CommandRun verified = runCommand(analyze, {"--root=" + root(), "verify",
                                           QStringLiteral("/usr/lib/systemd/system/%1.service").arg(b.unit)});
        EXPECT_EQ(verified.exitCode, 0) << b.unit << ": " << qPrintable(verified.out + verified.err);
        // Status 0 alone does not prove silence, as a complaint may be printed without failing the
        // command; so both streams must be empty too.
        EXPECT_EQ(verified.out + verified.err, QString()) << b.unit;
    }
}

// The package's sysusers.d file makes the user and group the units run as.
TEST_F(InstalledRoot, SysusersFileMakesTheUnitsUser)
{
    const QString sysusers = QStandardPaths::findExecutable("systemd-sysusers");
    if (sysusers.isEmpty())
        GTEST_SKIP() << "systemd-sysusers is not installed (Debian package systemd; scripts/setup installs it)";
    const CommandRun install = runCommand("cmake", {"--install", REGBRIDGE_BUILD_DIR, "--prefix", root() + "/usr"});
    ASSERT_EQ(install.exitCode, 0) << qPrintable(install.out + install.err);
    // The install's prefix is usr, so etc has to be made here for systemd-sysusers to write passwd
    // and group into.
    ASSERT_TRUE(QDir().mkpath(root() + "/etc"));
    // A bare file name is looked up in the sysusers.d directories under the root, which is how the
    // installed file is found.
    const CommandRun made = runCommand(sysusers, {"--root=" + root(), "regbridge.conf"});
    ASSERT_EQ(made.exitCode, 0) << qPrintable(made.out + made.err);
    QFile passwd(root() + "/etc/passwd");
    QFile group(root() + "/etc/group");
    ASSERT_TRUE(passwd.open(QIODevice::ReadOnly) && group.open(QIODevice::ReadOnly));
    const QString users = QString::fromUtf8(passwd.readAll());
    // The numeric ids are left open because they are allocated on the spot, and the comment field
    // may hold anything. MultilineOption lets ^ and $ match at each line, so other users in the
    // file do no harm.
    EXPECT_TRUE(QRegularExpression("^regbridge:x:\\d+:\\d+:[^:]*:/nonexistent:/usr/sbin/nologin$",
                                   QRegularExpression::MultilineOption)
                    .match(users).hasMatch())
        << qPrintable(users);
    // Only the start of the group's line is fixed: the id is free and whatever follows it is not
    // checked.
    EXPECT_TRUE(QString::fromUtf8(group.readAll()).contains(QRegularExpression("^regbridge:x:\\d+:", QRegularExpression::MultilineOption)));
}

}  // namespace
