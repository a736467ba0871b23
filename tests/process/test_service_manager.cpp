// The driver started as a service manager starts it: READY=1 once its listeners exist, WATCHDOG=1
// at half the watchdog interval from the poll tick, STOPPING=1 on SIGTERM; without NOTIFY_SOCKET
// nothing is sent.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/driver_process.h"
#include "support/temp_config.h"

namespace {

// The manager's end: a datagram socket bound to a path or to a name in the abstract namespace
// ("@name"), as NOTIFY_SOCKET names it.
class NotifySocket {
public:
    // A failure does not throw: bound stays false when either socket() or bind() fails, and the
    // tests check isBound() before they start a driver.
    explicit NotifySocket(const QByteArray& name) : socketName(name)
    {
        fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address;
        std::memset(&address, 0, sizeof address);
        address.sun_family = AF_UNIX;
        // The name must fit in sun_path. No terminator is copied; the zeroed structure supplies it
        // for a path.
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        if (name.startsWith('@'))
            address.sun_path[0] = '\0';
        // The length ends exactly with the name. In the abstract namespace every byte counted
        // belongs to the name, so passing the full structure size would bind a different address.
        const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + std::size_t(name.size()));
        bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    }
    ~NotifySocket()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool isBound() const { return bound; }
    QByteArray name() const { return socketName; }

    // The next datagram within timeoutMs; empty when none came.
    QByteArray receive(int timeoutMs)
    {
        pollfd p{fd, POLLIN, 0};
        // A timeout (0) and an error (-1) both end as an empty result.
        if (::poll(&p, 1, timeoutMs) != 1)
            return QByteArray();
        char buffer[4096];
        // A datagram socket hands over one whole message per call, so the tests can compare with
        // == and never see two messages joined.
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        return n > 0 ? QByteArray(buffer, int(n)) : QByteArray();
    }

private:
    QByteArray socketName;
    int fd = -1;
    bool bound = false;
};

class ServiceManager : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // The file holds the monitor port less 5002: for port 40000 it says 34998.
        dir.writeDeviceFile("pump1", {{"cycTime", "50"},
                                      {"iPort", QString::number(devicePort)},
                                      {"rmtPort", QString::number(monitorPort - 5002)},
                                      {"frameLen", "255"}});
        dir.writeRegisterMap("pump1", {});
    }
    QByteArray socketName() const
    {
        // Abstract names have no directory to keep them apart, so the process id separates test
        // runs going on at the same time.
        return QByteArray(GetParam()) == "path" ? (dir.path() + "/notify").toUtf8()
                                                : "@regbridge-test-" + QByteArray::number(qint64(::getpid()));
    }

    TempConfigDir dir;
    quint16 devicePort = freePort();
    quint16 monitorPort = freePort();
};

TEST_P(ServiceManager, ReadyAfterTheListenersThenWatchdogAtHalfTheInterval)
{
    // Bound before the driver starts, so that READY=1 finds a receiver.
    NotifySocket manager(socketName());
    ASSERT_TRUE(manager.isBound()) << std::strerror(errno);
    DriverProcess driver("regbridge", dir.path(), "pump1");
    // A 1 s watchdog: keep-alive every 500 ms; the ticks come every 50 ms.
    driver.setEnvironment({"NOTIFY_SOCKET=" + QString::fromUtf8(manager.name()), "WATCHDOG_USEC=1000000"},
                          {"WATCHDOG_PID"});
    ASSERT_TRUE(driver.start());

    QByteArray first = manager.receive(10000);
    while (first == "WATCHDOG=1")  // a tick may come before the datagram is read
        first = manager.receive(10000);
    ASSERT_EQ(first, QByteArray("READY=1")) << driver.errorOutput().constData();
    // Checked once, without waiting: READY=1 promises that the listeners already exist.
    EXPECT_TRUE(portListens(devicePort));
    EXPECT_TRUE(portListens(monitorPort));

    // Over three seconds: about six keep-alives, far fewer than the sixty ticks.
    int keepAlives = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000) {
        const QByteArray message = manager.receive(int(3000 - clock.elapsed()));
        if (message == "WATCHDOG=1")
            ++keepAlives;
        else if (!message.isEmpty())
            ADD_FAILURE() << "unexpected " << message.constData();
    }
    // 3000 ms at 500 ms gives about 6. The limits allow for a slow machine but still catch a
    // keep-alive at each 50 ms tick, which would give about 60.
    EXPECT_GE(keepAlives, 2);
    EXPECT_LE(keepAlives, 15);

    EXPECT_EQ(driver.terminate(), 0);
    QByteArray last;
    // Keep-alives sent before the stop may still be queued ahead of STOPPING=1, so up to 20
    // results are passed over. Messages stay readable after their sender has exited.
    for (int i = 0; i < 20 && last != "STOPPING=1"; ++i)
        last = manager.receive(500);
    EXPECT_EQ(last, QByteArray("STOPPING=1"));
    EXPECT_FALSE(driver.errorOutput().contains("watchdog")) << driver.errorOutput().constData();
}

TEST_P(ServiceManager, WatchdogOfAnotherProcessIsLeftAlone)
{
    NotifySocket manager(socketName());
    ASSERT_TRUE(manager.isBound()) << std::strerror(errno);
    DriverProcess driver("regbridge-lw", dir.path(), "pump1");
    driver.setEnvironment({"NOTIFY_SOCKET=" + QString::fromUtf8(manager.name()), "WATCHDOG_USEC=200000",
                           "WATCHDOG_PID=1"});
    ASSERT_TRUE(driver.start());
    EXPECT_EQ(manager.receive(10000), QByteArray("READY=1")) << driver.errorOutput().constData();
    EXPECT_TRUE(portListens(monitorPort));
    // At half of 200000 microseconds a keep-alive would come every 100 ms, so 1.5 s of silence
    // means that about 15 were withheld. The driver is a child of this test and cannot have
    // process id 1.
    EXPECT_EQ(manager.receive(1500), QByteArray());
    EXPECT_EQ(driver.terminate(), 0);
}

// Runs each TEST_P once per string; socketName() compares with "path" and takes the other value as
// abstract.
INSTANTIATE_TEST_SUITE_P(SocketNames, ServiceManager, ::testing::Values("path", "abstract"));

TEST(ServiceManagerAbsent, NothingIsSentWithoutNotifySocket)
{
    TempConfigDir dir;
    const quint16 devicePort = freePort();
    dir.writeDeviceFile("pump1", {{"cycTime", "20"}, {"iPort", QString::number(devicePort)}});
    dir.writeRegisterMap("pump1", {});
    NotifySocket manager((dir.path() + "/notify").toUtf8());
    ASSERT_TRUE(manager.isBound());
    DriverProcess driver("regbridge", dir.path(), "pump1");
    // The second list takes variables out of the environment, so that values inherited from the
    // test's own surroundings cannot reach the driver.
    driver.setEnvironment({"WATCHDOG_USEC=100000"}, {"NOTIFY_SOCKET", "WATCHDOG_PID"});
    ASSERT_TRUE(driver.start());
    // No READY=1 will come, so the open port has to show that the start is complete.
    ASSERT_TRUE(waitUntil([&] { return portListens(devicePort); }, 10000)) << driver.errorOutput().constData();
    // Long enough to catch a late READY=1 or keep-alives, due every 50 ms at this interval.
    EXPECT_EQ(manager.receive(1000), QByteArray());
    EXPECT_EQ(driver.terminate(), 0);
    // The driver has exited by now, so a STOPPING=1 would already be waiting.
    EXPECT_EQ(manager.receive(200), QByteArray());
    EXPECT_FALSE(driver.errorOutput().contains("watchdog")) << driver.errorOutput().constData();
}

}  // namespace
