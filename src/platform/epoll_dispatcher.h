#pragma once
// The event loop of a driver without a window system. One epoll set holds every descriptor the
// loop watches, so a pass of the loop costs the same whatever the number of listeners and
// connections, and nothing is handed to the kernel again for a descriptor that stays watched.
// Timers wait to the nanosecond on CLOCK_MONOTONIC, and a repeating timer keeps to the grid of
// its start: a late timeout does not delay the next, and intervals that went by while the loop
// was busy give one timeout, not a burst.
// What the drivers do at every poll tick and every answer the loop calls straight, past Qt's
// event delivery: a SocketWatch's handler, and a timer's handler given with callOnTimeout().
// Linux only.
#include <QAbstractEventDispatcher>
#include <QAtomicInt>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

struct epoll_event;
class SocketWatch;

class EpollEventDispatcher : public QAbstractEventDispatcher {
    Q_OBJECT
public:
    // Runs at the end of every pass with its flags and says whether it delivered anything (the
    // window system's queued events of a GUI application).
    using PassHook = std::function<bool(QEventLoop::ProcessEventsFlags)>;

    // nullptr, with errno set, when the system gives no epoll set or no wake-up descriptor.
    static std::unique_ptr<EpollEventDispatcher> create(PassHook endOfPass = {});
    ~EpollEventDispatcher() override;

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
    void registerSocketNotifier(QSocketNotifier* notifier) override;
    void unregisterSocketNotifier(QSocketNotifier* notifier) override;
    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject* object) override;
    QList<TimerInfo> registeredTimers(QObject* object) const override;
    int remainingTime(int timerId) override;
    void wakeUp() override;
    void interrupt() override;

    // From now until the timer is killed, each timeout calls `handler` in place of sending the
    // timer's object a timer event. False when no such timer runs. The handler is copied at
    // every call: keep it small (a pointer or two), so that a call allocates nothing.
    bool callOnTimeout(int timerId, std::function<void()> handler);

private:
    struct Timer {
        int id;
        qint64 intervalMs;
        Qt::TimerType type;
        QObject* object;
        std::int64_t due;  // ns on CLOCK_MONOTONIC
        bool inEvent = false;
        std::function<void()> onTimeout;  // called in place of the timer event when set
    };
    // The notifiers of one descriptor, by QSocketNotifier::Type (Read, Write, Exception).
    struct Watch {
        QSocketNotifier* notifiers[3] = {nullptr, nullptr, nullptr};
        SocketWatch* direct[3] = {nullptr, nullptr, nullptr};  // the notifier, where it is a SocketWatch
        std::uint64_t since[3] = {0, 0, 0};  // pass in which each was registered
        std::uint32_t interest = 0;         // events the epoll set asks for
        bool inSet = false;                  // in the epoll set (false: the system refused it)
        bool alwaysReady = false;            // a file epoll cannot watch: ready at every pass, as poll says
        bool empty() const { return !notifiers[0] && !notifiers[1] && !notifiers[2]; }
    };

    EpollEventDispatcher(int epollFd, int wakeFd, PassHook endOfPass);
    std::uint32_t wantedEvents(const Watch& watch) const;
    void updateSet(int fd, bool exact);
    int wait(epoll_event* events, std::int64_t timeoutNs);
    int activateNotifiers(int fd, std::uint32_t ready);
    int activateAlwaysReady();
    int activateTimers();
    bool deliver(int fd, int type);
    Timer* findTimer(int id);
    std::int64_t nextTimeoutNs(std::int64_t now) const;

    int epollFd;
    int wakeFd;
    PassHook endOfPass;
    QAtomicInt wakeUps{0};
    QAtomicInt interrupted{0};
    std::vector<Watch> watches;  // by descriptor
    int alwaysReadyCount = 0;
    std::vector<Timer> timers;
    std::vector<std::pair<std::int64_t, int>> dueTimers;  // (due, id); kept: no allocation per pass
    std::uint64_t pass = 0;
    bool noPwait2 = false;
};
