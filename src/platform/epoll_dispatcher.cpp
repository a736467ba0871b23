#include "platform/epoll_dispatcher.h"

#include "platform/deadline_grid.h"
#include "platform/socket_watch.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

constexpr int kMaxEvents = 64;
constexpr std::int64_t kNsPerMs = 1000000;
constexpr std::int64_t kNsPerSecond = 1000000000;
constexpr std::uint32_t kEventsOfType[3] = {EPOLLIN, EPOLLOUT, EPOLLPRI};  // Read, Write, Exception
const char* const kTypeNames[3] = {"Read", "Write", "Exception"};

std::int64_t monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

}  // namespace

std::unique_ptr<EpollEventDispatcher> EpollEventDispatcher::create(PassHook endOfPass)
{
    const int epollFd = epoll_create1(EPOLL_CLOEXEC);
    if (epollFd < 0)
        return nullptr;
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.fd = wakeFd;
    if (wakeFd < 0 || epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &wake) != 0) {
        const int error = errno;
        if (wakeFd >= 0)
            ::close(wakeFd);
        ::close(epollFd);
        errno = error;
        return nullptr;
    }
    return std::unique_ptr<EpollEventDispatcher>(new EpollEventDispatcher(epollFd, wakeFd, std::move(endOfPass)));
}

EpollEventDispatcher::EpollEventDispatcher(int epollFd, int wakeFd, PassHook endOfPass)
    : epollFd(epollFd), wakeFd(wakeFd), endOfPass(std::move(endOfPass))
{
}

EpollEventDispatcher::~EpollEventDispatcher()
{
    ::close(wakeFd);
    ::close(epollFd);
}

bool EpollEventDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    interrupted.storeRelaxed(0);
    emit awake();
    // Whatever is posted from here on also wakes the wait below.
    QCoreApplication::sendPostedEvents();

    const bool withTimers = !(flags & QEventLoop::X11ExcludeTimers);
    const bool withNotifiers = !(flags & QEventLoop::ExcludeSocketNotifiers);
    const bool mayWait = (flags & QEventLoop::WaitForMoreEvents) && !interrupted.loadRelaxed()
                         && !(withNotifiers && alwaysReadyCount > 0);
    if (mayWait)
        emit aboutToBlock();
    if (interrupted.loadRelaxed())
        return false;

    std::int64_t timeoutNs = 0;
    if (mayWait)
        timeoutNs = withTimers ? nextTimeoutNs(monotonicNs()) : -1;
    epoll_event events[kMaxEvents];  // this pass's own: a nested loop's passes have theirs
    const int ready = wait(events, timeoutNs);
    const std::uint64_t thisPass = ++pass;  // notifiers registered from here on wait for the next pass's events

    int delivered = 0;
    if (ready < 0 && errno != EINTR)
        qErrnoWarning(errno, "EpollEventDispatcher: waiting for events failed");
    // A loop run from a handler waits on the set itself and serves what is ready: what is left of
    // this pass's list may be served already then, and is left to the next pass's wait (level-
    // triggered, nothing is lost).
    for (int i = 0; i < ready && pass == thisPass; ++i) {
        const int fd = events[i].data.fd;
        if (fd == wakeFd) {
            // Read before the flag is cleared: a wake-up that comes in between finds the flag
            // still set and writes nothing, and what it was for is posted before it, so the next
            // pass sends it. Cleared first, the read could swallow the write of a wake-up that set
            // the flag anew, which would stay set with nothing to read: no wake-up would come again.
            eventfd_t count = 0;
            eventfd_read(wakeFd, &count);
            wakeUps.storeRelease(0);
            ++delivered;
        } else if (withNotifiers) {
            delivered += activateNotifiers(fd, events[i].events);
        }
    }
    if (withNotifiers && alwaysReadyCount > 0)
        delivered += activateAlwaysReady();
    if (withTimers)
        delivered += activateTimers();
    if (endOfPass && endOfPass(flags))
        ++delivered;
    return delivered > 0;
}

int EpollEventDispatcher::wait(epoll_event* events, std::int64_t timeoutNs)
{
    if (!noPwait2) {
        timespec timeout{};
        if (timeoutNs >= 0) {
            timeout.tv_sec = time_t(timeoutNs / kNsPerSecond);
            timeout.tv_nsec = long(timeoutNs % kNsPerSecond);
        }
        const int ready = epoll_pwait2(epollFd, events, kMaxEvents, timeoutNs >= 0 ? &timeout : nullptr, nullptr);
        if (ready >= 0 || errno != ENOSYS)
            return ready;
        noPwait2 = true;  // a kernel before 5.11: whole milliseconds, rounded up
    }
    const int ms = timeoutNs < 0 ? -1 : int(std::min<std::int64_t>((timeoutNs + kNsPerMs - 1) / kNsPerMs, INT_MAX));
    return epoll_wait(epollFd, events, kMaxEvents, ms);
}

// As Qt's own dispatcher does: a hang-up or an error wakes the reader, an error the writer too.
int EpollEventDispatcher::activateNotifiers(int fd, std::uint32_t ready)
{
    const std::uint64_t thisPass = pass;
    bool any = false;
    if (ready & (EPOLLIN | EPOLLHUP | EPOLLERR))
        any |= deliver(fd, QSocketNotifier::Read);
    if (pass != thisPass)  // the reader ran a loop of its own, which served this descriptor afresh
        return 1;
    if (ready & (EPOLLOUT | EPOLLERR))
        any |= deliver(fd, QSocketNotifier::Write);
    if (ready & EPOLLPRI)
        any |= deliver(fd, QSocketNotifier::Exception);
    // Events nobody takes come from a notifier turned off since the set last changed: the set
    // stops asking for them.
    if (!any && size_t(fd) < watches.size() && watches[fd].inSet)
        updateSet(fd, true);
    return any ? 1 : 0;
}

int EpollEventDispatcher::activateAlwaysReady()
{
    int delivered = 0;
    for (size_t fd = 0; fd < watches.size(); ++fd) {
        if (!watches[fd].alwaysReady)
            continue;
        const bool read = deliver(int(fd), QSocketNotifier::Read);
        const bool write = deliver(int(fd), QSocketNotifier::Write);
        delivered += (read || write) ? 1 : 0;
    }
    return delivered;
}

bool EpollEventDispatcher::deliver(int fd, int type)
{
    if (size_t(fd) >= watches.size())
        return false;
    const Watch& w = watches[fd];
    if (!w.notifiers[type] || w.since[type] == pass)
        return false;
    if (SocketWatch* direct = w.direct[type]) {
        direct->ready();
        return true;
    }
    QEvent event(QEvent::SockAct);
    QCoreApplication::sendEvent(w.notifiers[type], &event);
    return true;
}

int EpollEventDispatcher::activateTimers()
{
    if (timers.empty())
        return 0;
    const std::int64_t now = monotonicNs();
    // Taken out of the member while this pass delivers: a nested loop's pass in a timer's handler
    // gets a list of its own.
    std::vector<std::pair<std::int64_t, int>> due;
    due.swap(dueTimers);
    due.clear();
    for (const Timer& t : timers)
        if (t.due <= now && !t.inEvent)
            due.emplace_back(t.due, t.id);
    std::sort(due.begin(), due.end());
    int delivered = 0;
    for (const auto& [dueAt, id] : due) {
        Timer* t = findTimer(id);
        // Killed by an earlier timer of this pass, or killed and its number given to a new one.
        if (!t || t->inEvent || t->due > now)
            continue;
        const std::int64_t interval = t->intervalMs * kNsPerMs;
        t->due = interval > 0 ? deadlinegrid::next(t->due, interval, now) : now;
        t->inEvent = true;
        if (t->onTimeout) {
            // A copy: the handler may kill its timer, which takes the timer's entry away.
            const std::function<void()> handler = t->onTimeout;
            handler();
        } else {
            QTimerEvent event(id);
            QCoreApplication::sendEvent(t->object, &event);
        }
        if (Timer* still = findTimer(id))
            still->inEvent = false;
        ++delivered;
    }
    dueTimers.swap(due);  // its room serves the next pass
    return delivered;
}

std::int64_t EpollEventDispatcher::nextTimeoutNs(std::int64_t now) const
{
    std::int64_t next = -1;
    for (const Timer& t : timers) {
        if (t.inEvent)
            continue;
        const std::int64_t left = std::max<std::int64_t>(0, t.due - now);
        if (next < 0 || left < next)
            next = left;
    }
    return next;
}

std::uint32_t EpollEventDispatcher::wantedEvents(const Watch& watch) const
{
    std::uint32_t wanted = 0;
    for (int type = 0; type < 3; ++type)
        if (watch.notifiers[type])
            wanted |= kEventsOfType[type];
    return wanted;
}

// A notifier turned off leaves the set asking for its events until they come (exact), so that
// turning one off and on again costs the system nothing; a descriptor without notifiers leaves
// the set at once, because it may be closed and its number used again.
void EpollEventDispatcher::updateSet(int fd, bool exact)
{
    Watch& w = watches[fd];
    if (w.alwaysReady) {
        if (w.empty()) {
            w.alwaysReady = false;
            --alwaysReadyCount;
        }
        return;
    }
    const std::uint32_t wanted = wantedEvents(w);
    if (wanted == 0) {
        if (w.inSet)
            epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
        w.inSet = false;
        w.interest = 0;
        return;
    }
    if (w.inSet && (exact ? wanted == w.interest : (wanted & ~w.interest) == 0))
        return;
    epoll_event event{};
    event.events = wanted;
    event.data.fd = fd;
    int result = epoll_ctl(epollFd, w.inSet ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &event);
    if (result != 0 && errno == ENOENT)
        result = epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event);
    else if (result != 0 && errno == EEXIST)
        result = epoll_ctl(epollFd, EPOLL_CTL_MOD, fd, &event);
    if (result == 0) {
        w.inSet = true;
        w.interest = wanted;
    } else if (errno == EPERM) {
        // A regular file or the like, which poll reports ready at every call.
        w.inSet = false;
        w.alwaysReady = true;
        ++alwaysReadyCount;
    } else {
        w.inSet = false;
        qErrnoWarning(errno, "EpollEventDispatcher: cannot watch descriptor %d", fd);
    }
}

void EpollEventDispatcher::registerSocketNotifier(QSocketNotifier* notifier)
{
    const int fd = int(notifier->socket());
    const int type = int(notifier->type());
    if (fd < 0 || type < 0 || type > 2)
        return;
    if (size_t(fd) >= watches.size())
        watches.resize(size_t(fd) + 1);
    Watch& w = watches[fd];
    if (w.notifiers[type]) {
        qWarning("QSocketNotifier: Multiple socket notifiers for same socket %d and type %s", fd, kTypeNames[type]);
        return;
    }
    w.notifiers[type] = notifier;
    w.direct[type] = qobject_cast<SocketWatch*>(notifier);
    w.since[type] = pass;
    updateSet(fd, false);
}

void EpollEventDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier)
{
    const int fd = int(notifier->socket());
    const int type = int(notifier->type());
    if (fd < 0 || size_t(fd) >= watches.size() || type < 0 || type > 2 || watches[fd].notifiers[type] != notifier)
        return;
    watches[fd].notifiers[type] = nullptr;
    watches[fd].direct[type] = nullptr;
    updateSet(fd, false);
}

void EpollEventDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object)
{
    timers.push_back({timerId, interval, timerType, object, monotonicNs() + interval * kNsPerMs, false, {}});
}

EpollEventDispatcher::Timer* EpollEventDispatcher::findTimer(int id)
{
    for (Timer& t : timers)
        if (t.id == id)
            return &t;
    return nullptr;
}

bool EpollEventDispatcher::callOnTimeout(int timerId, std::function<void()> handler)
{
    Timer* t = findTimer(timerId);
    if (!t)
        return false;
    t->onTimeout = std::move(handler);
    return true;
}

bool EpollEventDispatcher::unregisterTimer(int timerId)
{
    const auto it = std::find_if(timers.begin(), timers.end(), [timerId](const Timer& t) { return t.id == timerId; });
    if (it == timers.end())
        return false;
    timers.erase(it);
    return true;
}

bool EpollEventDispatcher::unregisterTimers(QObject* object)
{
    const auto end = std::remove_if(timers.begin(), timers.end(), [object](const Timer& t) { return t.object == object; });
    const bool any = end != timers.end();
    timers.erase(end, timers.end());
    return any;
}

QList<QAbstractEventDispatcher::TimerInfo> EpollEventDispatcher::registeredTimers(QObject* object) const
{
    QList<TimerInfo> list;
    for (const Timer& t : timers)
        if (t.object == object)
            list.append(TimerInfo(t.id, int(t.intervalMs), t.type));
    return list;
}

int EpollEventDispatcher::remainingTime(int timerId)
{
    const Timer* t = findTimer(timerId);
    if (!t)
        return -1;
    const std::int64_t left = std::max<std::int64_t>(0, t->due - monotonicNs());
    return int(std::min<std::int64_t>((left + kNsPerMs - 1) / kNsPerMs, INT_MAX));
}

void EpollEventDispatcher::wakeUp()
{
    if (wakeUps.testAndSetAcquire(0, 1))
        eventfd_write(wakeFd, 1);
}

void EpollEventDispatcher::interrupt()
{
    interrupted.storeRelaxed(1);
    wakeUp();
}
