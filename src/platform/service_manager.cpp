#include "platform/service_manager.h"

#include <QtGlobal>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace servicemanager {

namespace {

// The socket's address: a path, or with a leading "@" a name in the abstract namespace.
bool notifyAddress(sockaddr_un& address, socklen_t& length)
{
    const QByteArray name = qgetenv("NOTIFY_SOCKET");
    if (name.size() < 2 || (name[0] != '/' && name[0] != '@')
        || std::size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    if (name[0] == '@')
        address.sun_path[0] = '\0';
    length = socklen_t(offsetof(sockaddr_un, sun_path) + std::size_t(name.size()) + (name[0] == '/' ? 1 : 0));
    return true;
}

}  // namespace

bool notify(const QByteArray& state)
{
    sockaddr_un address;
    socklen_t length = 0;
    if (!notifyAddress(address, length))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const ssize_t sent = ::sendto(fd, state.constData(), std::size_t(state.size()), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&address), length);
    ::close(fd);
    return sent == state.size();
}

qint64 watchdogIntervalUsec()
{
    sockaddr_un address;
    socklen_t length = 0;
    if (!notifyAddress(address, length))
        return 0;
    bool ok = false;
    const qint64 interval = qgetenv("WATCHDOG_USEC").toLongLong(&ok);
    if (!ok || interval <= 0)
        return 0;
    const QByteArray pid = qgetenv("WATCHDOG_PID");
    if (!pid.isEmpty() && pid.toLongLong() != qint64(::getpid()))
        return 0;
    return interval;
}

}  // namespace servicemanager

ServiceWatchdog::ServiceWatchdog() : intervalUsec(servicemanager::watchdogIntervalUsec()) {}

void ServiceWatchdog::keepAlive()
{
    if (intervalUsec <= 0)
        return;
    if (sinceLast.isValid() && sinceLast.nsecsElapsed() / 1000 < intervalUsec / 2)
        return;
    servicemanager::notify("WATCHDOG=1");
    sinceLast.start();
}
