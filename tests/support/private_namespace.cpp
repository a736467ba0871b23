/*
 * Reruns the current test in a child process under unshare. A short probe first finds out whether
 * namespaces can be made at all; then a shell inside them mounts the tmpfs and turns itself into
 * this test binary, filtered to the one test. An environment variable tells the copy that it is
 * inside, which keeps it from starting another. The outcome travels back in NamespaceRun, where
 * started separates an unusable environment from a test that ran.
 */
#include "support/private_namespace.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

const char kInsideVariable[] = "REGBRIDGE_TEST_PRIVATE_SHM";
// Differs from the 0 and 1 that a googletest run normally returns. It also reports a loopback that
// cannot be raised.
constexpr int kMountFailed = 97;   // the inner shell's status when it cannot mount the tmpfs

// Works only while a test is running, because googletest has no current test info otherwise.
QString currentTestName()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromLatin1(info->test_suite_name()) + '.' + QString::fromLatin1(info->name());
}

}  // namespace

bool insidePrivateShm() { return qEnvironmentVariableIsSet(kInsideVariable); }

NamespaceRun rerunWithPrivateShm(const QString& shmSize, int timeoutMs, bool ownLoopback)
{
    NamespaceRun run;
    const QStringList namespaces = ownLoopback ? QStringList{"--mount", "--net"} : QStringList{"--mount"};
    QProcess probe;
    probe.start(QStringLiteral("unshare"), namespaces + QStringList{"--propagation", "private", "true"});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        run.reason = QStringLiteral("cannot make private namespaces (unshare %1): ").arg(namespaces.join(' '))
                     + (probe.error() == QProcess::FailedToStart ? probe.errorString()
                                                                 : QString::fromLocal8Bit(probe.readAllStandardError()).trimmed());
        return run;
    }

    QProcess inner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kInsideVariable), QStringLiteral("1"));
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    // The shell receives the binary's path as $0 and the filter as $@. With exec the test replaces
    // the shell, so its exit status is the one seen here.
    const QString script = QStringLiteral("mount -t tmpfs -o size=%1 tmpfs /dev/shm || exit %2; %3exec \"$0\" \"$@\"")
                               .arg(shmSize)
                               .arg(kMountFailed)
                               .arg(ownLoopback ? QStringLiteral("ip link set lo up || exit %1; ").arg(kMountFailed) : QString());
    // Private propagation keeps the tmpfs mount from spreading back to the machine's own /dev/shm.
    inner.start(QStringLiteral("unshare"),
                namespaces + QStringList{"--propagation", "private", "sh", "-c", script,
                 QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
                 "--gtest_filter=" + currentTestName()});
    if (!inner.waitForFinished(timeoutMs)) {
        inner.kill();
        inner.waitForFinished(5000);
        // The test did start, so a time-out must not count as a skip; exitCode keeps its -1 and
        // innerRunSkipped() reports a failure.
        run.started = true;
        run.output = inner.readAll() + "\n(killed after the time-out)";
        return run;
    }
    run.output = inner.readAll();
    if (inner.exitStatus() == QProcess::NormalExit && inner.exitCode() == kMountFailed) {
        run.reason = QStringLiteral("cannot mount a tmpfs on /dev/shm or raise the loopback in the namespace: ")
                     + QString::fromLocal8Bit(run.output).trimmed();
        return run;
    }
    run.started = true;
    // A crash has no usable exit code and becomes -1, which is never taken for success.
    run.exitCode = inner.exitStatus() == QProcess::NormalExit ? inner.exitCode() : -1;
    return run;
}

bool resizePrivateShm(const QString& shmSize)
{
    // Outside the namespace the remount would resize the /dev/shm of the whole machine.
    if (!insidePrivateShm())
        return false;
    QProcess mount;
    mount.start(QStringLiteral("mount"), {"-o", "remount,size=" + shmSize, "/dev/shm"});
    return mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
}

bool innerRunSkipped(const NamespaceRun& run)
{
    std::fwrite(run.output.constData(), 1, std::size_t(run.output.size()), stdout);
    std::fflush(stdout);
    // A skipped test also exits with 0, so only the output tells it from a passed one.
    if (run.output.contains("[  SKIPPED ]"))
        return true;
    EXPECT_EQ(run.exitCode, 0) << "the test failed in its private namespaces (see above)";
    return false;
}
