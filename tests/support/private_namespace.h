#pragma once
// Running the current test again in a private mount namespace whose /dev/shm is a small tmpfs of
// its own, so that it can fill the store's file system or remount it without touching the
// machine or other tests.
#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

// True in the copy of the test that runs inside the namespace.
bool insidePrivateShm();

struct NamespaceRun {
    bool started = false;  // false: no namespace could be made; reason says why
    QString reason;
    int exitCode = -1;
    QByteArray output;     // the inner run's standard output and error
};

// Runs this test binary with a filter for the current test inside `unshare --mount` with a
// tmpfs of shmSize (mount's size option, e.g. "64k") on /dev/shm; waits for it (bounded). With
// ownLoopback also in a network namespace of its own (`--net`, its loopback up), where the test
// may set firewall rules and read the kernel's counters of its loopback alone.
NamespaceRun rerunWithPrivateShm(const QString& shmSize, int timeoutMs = 120000, bool ownLoopback = false);

// Gives /dev/shm another size (only inside the namespace); false when mount fails.
bool resizePrivateShm(const QString& shmSize);

// Prints the inner run's output and fails the test when it failed; true when it skipped.
bool innerRunSkipped(const NamespaceRun& run);

// The test body starts with RUN_IN_PRIVATE_NAMESPACE(...) or RUN_WITH_PRIVATE_SHM(size): outside,
// it runs the inner copy, passes on its output and result (or skips, with the reason, where the
// namespace is not to be had or the inner copy skipped) and returns; inside, the test goes on.
#define RUN_IN_PRIVATE_NAMESPACE(shmSize, timeoutMs, ownLoopback)                              \
    do {                                                                                        \
        if (!insidePrivateShm()) {                                                              \
            const NamespaceRun run_ = rerunWithPrivateShm(QStringLiteral(shmSize), timeoutMs, ownLoopback); \
            if (!run_.started)                                                                  \
                GTEST_SKIP() << qPrintable(run_.reason);                                        \
            if (innerRunSkipped(run_))                                                          \
                GTEST_SKIP() << "skipped in its private namespace (see above)";                 \
            return;                                                                             \
        }                                                                                       \
    } while (0)

#define RUN_WITH_PRIVATE_SHM(shmSize) RUN_IN_PRIVATE_NAMESPACE(shmSize, 120000, false)
