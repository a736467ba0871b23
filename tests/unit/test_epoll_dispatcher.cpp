// The drivers' own event loop on one epoll set: timers, socket notifiers, posted events and
// wake-ups from other threads, nested loops, a TCP exchange, the handlers it calls straight, and
// the hook at the end of a pass.
// The test program runs its application on this loop, as a driver does without a window system.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/epoll_dispatcher.h"
#include "platform/socket_watch.h"

namespace {

constexpr int kLongMs = 20000;       // bound of every wait for something that must happen
constexpr int kQuietMs = 300;        // time in which something must not happen
constexpr int kFewPasses = 50;       // passes of a loop with nothing to do in kQuietMs, at most

// What the end-of-pass hook of the application's loop does; nothing unless a test says.
std::function<bool(QEventLoop::ProcessEventsFlags)>& passHook()
{
    static std::function<bool(QEventLoop::ProcessEventsFlags)> hook;
    return hook;
}

EpollEventDispatcher* epollApplication()
{
    static int argc = 1;
    static char name[] = "regbridge-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        auto dispatcher = EpollEventDispatcher::create([](QEventLoop::ProcessEventsFlags flags) {
            return passHook() ? passHook()(flags) : false;
        });
        if (!dispatcher)
            return nullptr;
        QCoreApplication::setEventDispatcher(dispatcher.release());
        new QCoreApplication(argc, argv);
    }
    return qobject_cast<EpollEventDispatcher*>(QAbstractEventDispatcher::instance());
}

// A connected pair of local stream sockets, both ends non-blocking.
struct SocketPair {
    int fd[2] = {-1, -1};
    SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fd); }
    ~SocketPair()
    {
        closeEnd(0);
        closeEnd(1);
    }
    int reader() const { return fd[0]; }
    int peer() const { return fd[1]; }
    void closeEnd(int end)
    {
        if (fd[end] >= 0)
            ::close(fd[end]);
        fd[end] = -1;
    }
};

void send(int fd, const char* bytes = "x")
{
    ASSERT_EQ(::write(fd, bytes, strlen(bytes)), ssize_t(strlen(bytes)));
}

qint64 drain(int fd)
{
    char buffer[65536];
    qint64 total = 0;
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        total += n;
    return total;
}

class EpollDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dispatcher = epollApplication();
        ASSERT_NE(dispatcher, nullptr) << "the application does not run on the epoll loop";
        passes = 0;
        passCounter = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] { ++passes; });
    }
    void TearDown() override
    {
        QObject::disconnect(passCounter);
        passHook() = {};
    }

    // Runs the loop until done() holds, looking at the start of every pass and before it
    // blocks (posted calls run in between); no timer but the bound.
    bool runUntil(const std::function<bool()>& done, int timeoutMs = kLongMs)
    {
        if (done())
            return true;
        QEventLoop loop;
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        const auto check = [&] {
            if (done())
                loop.quit();
        };
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &loop, check);
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop, check);
        bound.start(timeoutMs);
        loop.exec();
        return done();
    }

    // Runs the loop for ms and returns the number of passes it made meanwhile.
    int runFor(int ms)
    {
        const int before = passes;
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        return passes - before;
    }

    EpollEventDispatcher* dispatcher = nullptr;
    int passes = 0;
    QMetaObject::Connection passCounter;
};

// An object that counts its timer events by number and may act on each.
class TimerHost : public QObject {
public:
    std::function<void(int)> onTimer;
    std::vector<int> fired;
    int count(int id) const { return int(std::count(fired.begin(), fired.end(), id)); }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        fired.push_back(event->timerId());
        if (onTimer)
            onTimer(event->timerId());
    }
};

// ---- Timers

TEST_F(EpollDispatcherTest, SingleShotFiresOnceAndRepeatingKeepsFiring)
{
    int single = 0;
    int repeating = 0;
    QTimer once;
    once.setSingleShot(true);
    QObject::connect(&once, &QTimer::timeout, [&] { ++single; });
    QTimer every;
    QObject::connect(&every, &QTimer::timeout, [&] { ++repeating; });
    once.start(20);
    every.start(10);
    ASSERT_TRUE(runUntil([&] { return single == 1 && repeating >= 5; }));
    runFor(100);
    EXPECT_EQ(single, 1);
    EXPECT_TRUE(every.isActive());
    every.stop();
    const int stopped = repeating;
    runFor(100);
    EXPECT_EQ(repeating, stopped);
}

// Two repeating timers both overdue when the loop starts, so that they fall into one pass; the
// first one's timeout kills a timer. A killed timer fires no more, a timer started in its place
// (Qt gives it the killed one's number) not before its own time.
TEST_F(EpollDispatcherTest, TimerKilledInATimeoutDoesNotFire)
{
    enum Kill { Own, Other, OtherAndStartAnother };
    const struct {
        const char* name;
        Kill kill;
    } cases[] = {{"its own", Own}, {"the other", Other}, {"the other, starting another", OtherAndStartAnother}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TimerHost host;
        const int first = host.startTimer(5);
        const int second = host.startTimer(5);
        int started = 0;
        host.onTimer = [&](int id) {
            if (id != first || host.count(first) != 1)
                return;
            if (c.kill == Own) {
                host.killTimer(first);
                return;
            }
            host.killTimer(second);
            if (c.kill == OtherAndStartAnother)
                started = host.startTimer(3600 * 1000);
        };
        ::usleep(30 * 1000);
        const int survivor = c.kill == Own ? second : first;
        ASSERT_TRUE(runUntil([&] { return host.count(survivor) >= 3; }));
        EXPECT_EQ(host.count(survivor == first ? second : first), c.kill == Own ? 1 : 0);
        if (c.kill == OtherAndStartAnother) {
            ASSERT_NE(started, 0);
            EXPECT_EQ(host.count(started), 0) << "the new timer has number " << started << ", the killed " << second;
        }
    }
}

TEST_F(EpollDispatcherTest, RemainingTimeAndRegisteredTimers)
{
    TimerHost host;
    TimerHost other;
    const int slow = host.startTimer(60000, Qt::VeryCoarseTimer);
    const int fast = host.startTimer(250, Qt::PreciseTimer);
    ASSERT_GT(slow, 0);
    ASSERT_GT(fast, 0);

    const auto list = dispatcher->registeredTimers(&host);
    ASSERT_EQ(list.size(), 2);
    for (const auto& info : list) {
        EXPECT_TRUE(info.timerId == slow || info.timerId == fast);
        EXPECT_EQ(info.interval, info.timerId == slow ? 60000 : 250);
        EXPECT_EQ(info.timerType, info.timerId == slow ? Qt::VeryCoarseTimer : Qt::PreciseTimer);
    }
    EXPECT_TRUE(dispatcher->registeredTimers(&other).isEmpty());

    const int left = dispatcher->remainingTime(slow);
    EXPECT_GT(left, 30000);
    EXPECT_LE(left, 60000);
    // After a timeout the time left counts to the next one.
    ASSERT_TRUE(runUntil([&] { return host.count(fast) >= 1; }));
    EXPECT_GE(dispatcher->remainingTime(fast), 0);
    EXPECT_LE(dispatcher->remainingTime(fast), 250);

    host.killTimer(slow);
    EXPECT_EQ(dispatcher->remainingTime(slow), -1);
    ASSERT_EQ(dispatcher->registeredTimers(&host).size(), 1);
    EXPECT_EQ(dispatcher->registeredTimers(&host).first().timerId, fast);
    EXPECT_EQ(dispatcher->remainingTime(123456), -1);
}

TEST_F(EpollDispatcherTest, ZeroTimerStarvesNeitherNotifiersNorPostedEventsNorOtherTimers)
{
    int zero = 0;
    QTimer busy;
    busy.setInterval(0);
    QObject::connect(&busy, &QTimer::timeout, [&] { ++zero; });
    busy.start();

    SocketPair pair;
    QSocketNotifier reader(pair.reader(), QSocketNotifier::Read);
    qint64 read = 0;
    QObject::connect(&reader, &QSocketNotifier::activated, [&] { read += drain(pair.reader()); });
    bool posted = false;
    bool timed = false;
    QTimer::singleShot(50, &reader, [&] { timed = true; });

    ASSERT_TRUE(runUntil([&] { return zero >= 10; }));
    send(pair.peer(), "abc");
    QMetaObject::invokeMethod(&reader, [&] { posted = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(runUntil([&] { return read == 3 && posted && timed; }))
        << "read " << read << " posted " << posted << " timed " << timed;
    EXPECT_GT(zero, 10);
}

// ---- Socket notifiers

TEST_F(EpollDispatcherTest, ReadNotifierFollowsItsEnabledState)
{
    SocketPair pair;
    QSocketNotifier reader(pair.reader(), QSocketNotifier::Read);
    int activations = 0;
    bool turnOff = true;
    QObject::connect(&reader, &QSocketNotifier::activated, [&] {
        ++activations;
        if (turnOff)
            reader.setEnabled(false);  // the data stays waiting
    });

    EXPECT_LT(runFor(kQuietMs), kFewPasses);
    EXPECT_EQ(activations, 0);
    send(pair.peer());
    ASSERT_TRUE(runUntil([&] { return activations == 1; }));

    // Turned off with the data waiting: no activation, and the loop sleeps.
    EXPECT_LT(runFor(kQuietMs), kFewPasses);
    EXPECT_EQ(activations, 1);

    reader.setEnabled(true);
    ASSERT_TRUE(runUntil([&] { return activations == 2; }));

    // Once read, no more activations though the notifier stays on.
    EXPECT_EQ(drain(pair.reader()), 1);
    turnOff = false;
    reader.setEnabled(true);
    EXPECT_LT(runFor(kQuietMs), kFewPasses);
    EXPECT_EQ(activations, 2);
}

// A socket's writer turned off beside its reader: the set stops asking for room to write.
TEST_F(EpollDispatcherTest, WriterTurnedOffBesideReaderLetsTheLoopSleep)
{
    SocketPair pair;
    QSocketNotifier reader(pair.reader(), QSocketNotifier::Read);
    QSocketNotifier writer(pair.reader(), QSocketNotifier::Write);
    int reads = 0;
    int writes = 0;
    QObject::connect(&reader, &QSocketNotifier::activated, [&] { ++reads, drain(pair.reader()); });
    QObject::connect(&writer, &QSocketNotifier::activated, [&] {
        ++writes;
        writer.setEnabled(false);
    });
    ASSERT_TRUE(runUntil([&] { return writes == 1; }));
    EXPECT_LT(runFor(kQuietMs), kFewPasses);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(reads, 0);

    send(pair.peer());
    ASSERT_TRUE(runUntil([&] { return reads == 1; }));
    writer.setEnabled(true);
    ASSERT_TRUE(runUntil([&] { return writes == 2; }));
    EXPECT_LT(runFor(kQuietMs), kFewPasses);
    EXPECT_EQ(writes, 2);
}

TEST_F(EpollDispatcherTest, WriteNotifierFiresWhenRoomFrees)
{
    SocketPair pair;
    const std::vector<char> block(65536, 'w');
    qint64 sent = 0;
    for (int i = 0; i < 10000; ++i) {
        const ssize_t n = ::write(pair.peer(), block.data(), block.size());
        if (n < 0)
            break;
        sent += n;
    }
    ASSERT_EQ(errno, EAGAIN);
    ASSERT_GT(sent, 0);

    QSocketNotifier writer(pair.peer(), QSocketNotifier::Write);
    int writes = 0;
    QObject::connect(&writer, &QSocketNotifier::activated, [&] {
        ++writes;
        writer.setEnabled(false);
    });
    EXPECT_LT(runFor(kQuietMs), kFewPasses);
    EXPECT_EQ(writes, 0) << "the buffer is full";
    EXPECT_EQ(drain(pair.reader()), sent);
    ASSERT_TRUE(runUntil([&] { return writes == 1; }));
}

// The set must not keep the registration of a closed descriptor; the number's next owner is
// watched afresh, whichever of notifier and descriptor went first.
TEST_F(EpollDispatcherTest, ReusedDescriptorNumberIsWatched)
{
    for (const bool notifierFirst : {true, false}) {
        SCOPED_TRACE(notifierFirst ? "notifier deleted, then descriptor closed" : "descriptor closed, then notifier deleted");
        auto old = std::make_unique<SocketPair>();
        const int number = old->reader();
        auto oldNotifier = std::make_unique<QSocketNotifier>(number, QSocketNotifier::Read);
        int oldActivations = 0;
        QObject::connect(oldNotifier.get(), &QSocketNotifier::activated, [&] { ++oldActivations, drain(number); });
        send(old->peer());
        ASSERT_TRUE(runUntil([&] { return oldActivations == 1; }));
        if (notifierFirst) {
            oldNotifier.reset();
            old.reset();
        } else {
            old.reset();
            oldNotifier.reset();
        }

        SocketPair fresh;
        if (fresh.reader() != number) {
            ASSERT_EQ(::dup3(fresh.reader(), number, O_CLOEXEC), number);
            ::close(fresh.reader());
            fresh.fd[0] = number;
        }
        QSocketNotifier notifier(number, QSocketNotifier::Read);
        int activations = 0;
        QObject::connect(&notifier, &QSocketNotifier::activated, [&] { ++activations, drain(number); });
        send(fresh.peer());
        EXPECT_TRUE(runUntil([&] { return activations == 1; }));
    }
}

// epoll refuses regular files; as poll, the loop takes them as ready at every pass.
TEST_F(EpollDispatcherTest, NotifierOnARegularFileIsAlwaysReady)
{
    for (const auto type : {QSocketNotifier::Read, QSocketNotifier::Write}) {
        SCOPED_TRACE(type);
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        file.write("content");
        file.flush();
        QSocketNotifier notifier(file.handle(), type);
        int activations = 0;
        QObject::connect(&notifier, &QSocketNotifier::activated, [&] { ++activations; });
        ASSERT_TRUE(runUntil([&] { return activations >= 3; }));
        notifier.setEnabled(false);
        const int off = activations;
        EXPECT_LT(runFor(kQuietMs), kFewPasses) << "turned off, the file must not keep the loop awake";
        EXPECT_EQ(activations, off);
    }
}

TEST_F(EpollDispatcherTest, PeerHangUpWakesTheReader)
{
    for (const bool closePeer : {true, false}) {
        SCOPED_TRACE(closePeer ? "peer closed" : "peer shut down its writing");
        SocketPair pair;
        QSocketNotifier reader(pair.reader(), QSocketNotifier::Read);
        bool endSeen = false;
        QObject::connect(&reader, &QSocketNotifier::activated, [&] {
            char c;
            if (::read(pair.reader(), &c, 1) == 0) {
                endSeen = true;
                reader.setEnabled(false);
            }
        });
        EXPECT_LT(runFor(100), kFewPasses);
        if (closePeer)
            pair.closeEnd(1);
        else
            ::shutdown(pair.peer(), SHUT_WR);
        EXPECT_TRUE(runUntil([&] { return endSeen; }));
    }
}

// More ready descriptors than one wait hands over: none is left waiting.
TEST_F(EpollDispatcherTest, EveryReadyDescriptorIsServed)
{
    constexpr int kPairs = 150;
    std::vector<std::unique_ptr<SocketPair>> pairs;
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
    std::vector<int> activations(kPairs, 0);
    for (int i = 0; i < kPairs; ++i) {
        pairs.push_back(std::make_unique<SocketPair>());
        ASSERT_GE(pairs.back()->reader(), 0);
        notifiers.push_back(std::make_unique<QSocketNotifier>(pairs.back()->reader(), QSocketNotifier::Read));
        QObject::connect(notifiers.back().get(), &QSocketNotifier::activated, [&activations, i] { ++activations[i]; });
        send(pairs.back()->peer());  // never read: ready at every pass
    }
    EXPECT_TRUE(runUntil([&] { return std::count(activations.begin(), activations.end(), 0) == 0; }))
        << std::count(activations.begin(), activations.end(), 0) << " never served";
}

// ---- Posted events, wake-ups, quitting, nested loops

TEST_F(EpollDispatcherTest, CallQueuedFromAnotherThreadWakesABlockedLoop)
{
    QObject context;
    std::atomic<bool> blocked{false};
    const auto connection = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] { blocked = true; });
    bool ran = false;
    std::thread poster([&] {
        const QDeadlineTimer deadline(kLongMs);
        while (!blocked && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QMetaObject::invokeMethod(&context, [&] { ran = true; }, Qt::QueuedConnection);
    });
    const bool done = runUntil([&] { return ran; });
    poster.join();
    QObject::disconnect(connection);
    EXPECT_TRUE(done);
}

// Calls posted from several threads at once, with pauses between: none waits behind a lost wake-up.
TEST_F(EpollDispatcherTest, CallsQueuedFromManyThreadsAllRun)
{
    constexpr int kThreads = 4;
    constexpr int kCalls = 200;
    QObject context;
    int ran = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                QMetaObject::invokeMethod(&context, [&] { ++ran; }, Qt::QueuedConnection);
                if ((i + t) % 7 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
    const bool done = runUntil([&] { return ran == kThreads * kCalls; });
    for (auto& poster : posters)
        poster.join();
    EXPECT_TRUE(done) << ran << " of " << kThreads * kCalls;
}

TEST_F(EpollDispatcherTest, DeleteLaterDeletesInTheLoop)
{
    QPointer<QObject> object = new QObject;
    QMetaObject::invokeMethod(dispatcher, [&] { object->deleteLater(); }, Qt::QueuedConnection);
    EXPECT_TRUE(runUntil([&] { return object.isNull(); }));
}

// Leaving a loop that waits for events with no timer but a far bound: from another thread
// (QThread::quit does so) and from a call queued in the loop's own thread.
TEST_F(EpollDispatcherTest, ExitEndsABlockedWait)
{
    for (const bool otherThread : {true, false}) {
        SCOPED_TRACE(otherThread ? "from another thread" : "from a queued call");
        QEventLoop loop;
        bool bounded = false;
        QTimer::singleShot(kLongMs, &loop, [&] {
            bounded = true;
            loop.exit(-1);
        });
        std::atomic<bool> blocked{false};
        const auto connection = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] { blocked = true; });
        std::thread quitter([&] {
            const QDeadlineTimer deadline(kLongMs);
            while (!blocked && !deadline.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (otherThread)
                loop.exit(7);
            else
                QMetaObject::invokeMethod(&loop, [&] { loop.exit(7); }, Qt::QueuedConnection);
        });
        const int result = loop.exec();
        quitter.join();
        QObject::disconnect(connection);
        EXPECT_EQ(result, 7);
        EXPECT_FALSE(bounded);
    }
}

// A loop run from a timer's timeout serves notifiers, posted calls and other timers, and gives
// the outer loop back its own timer afterwards.
TEST_F(EpollDispatcherTest, NestedLoopInATimeout)
{
    SocketPair pair;
    QSocketNotifier reader(pair.reader(), QSocketNotifier::Read);
    int reads = 0;
    QObject::connect(&reader, &QSocketNotifier::activated, [&] { ++reads, drain(pair.reader()); });
    int outer = 0;
    int inner = 0;
    bool posted = false;
    bool nestedDone = false;
    QTimer outerTimer;
    QTimer innerTimer;
    QObject::connect(&innerTimer, &QTimer::timeout, [&] { ++inner; });
    QObject::connect(&outerTimer, &QTimer::timeout, [&] {
        if (++outer != 1)
            return;
        innerTimer.start(5);
        send(pair.peer());
        QMetaObject::invokeMethod(&reader, [&] { posted = true; }, Qt::QueuedConnection);
        nestedDone = runUntil([&] { return reads == 1 && posted && inner >= 3; });
        innerTimer.stop();
        EXPECT_EQ(outer, 1) << "a timer must not fire inside its own timeout";
    });
    outerTimer.start(10);
    ASSERT_TRUE(runUntil([&] { return outer >= 3; }));
    EXPECT_TRUE(nestedDone) << "reads " << reads << " posted " << posted << " inner " << inner;
}

// Two descriptors ready in one pass; the first one's handler runs a loop of its own, which serves
// the second. Back in the outer pass, the second must not be served again for the same data.
TEST_F(EpollDispatcherTest, NestedLoopInANotifierLeavesNoStaleActivation)
{
    SocketPair pairs[2];
    std::unique_ptr<QSocketNotifier> notifiers[2];
    int served = 0;
    int empty = 0;
    bool nested = false;
    for (auto& pair : pairs) {
        auto& notifier = notifiers[&pair - pairs];
        notifier = std::make_unique<QSocketNotifier>(pair.reader(), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [&, fd = pair.reader()] {
            char c;
            if (::read(fd, &c, 1) != 1) {
                ++empty;
                return;
            }
            ++served;
            if (!nested) {
                nested = true;
                runUntil([&] { return served == 2; });
            }
        });
        send(pair.peer());
    }
    ASSERT_TRUE(runUntil([&] { return served == 2; }));
    runFor(100);
    EXPECT_EQ(empty, 0) << "activations with nothing to read";
}

// Two timers due in one pass; the first one's timeout starts many more and runs a loop until
// each has fired. The outer pass must still deliver properly afterwards.
TEST_F(EpollDispatcherTest, NestedLoopInATimeoutStartingManyTimers)
{
    constexpr int kTimers = 100;
    TimerHost host;
    const int first = host.startTimer(5);
    const int second = host.startTimer(5);
    std::vector<std::unique_ptr<QTimer>> many;
    int fired = 0;
    host.onTimer = [&](int id) {
        if (id != first || host.count(first) != 1)
            return;
        std::vector<int> counts(kTimers, 0);
        for (int i = 0; i < kTimers; ++i) {
            many.push_back(std::make_unique<QTimer>());
            QObject::connect(many.back().get(), &QTimer::timeout, [&counts, i] { ++counts[i]; });
            many.back()->start(0);
        }
        runUntil([&] { return std::count(counts.begin(), counts.end(), 0) == 0; });
        fired = kTimers - int(std::count(counts.begin(), counts.end(), 0));
        many.clear();
    };
    ::usleep(30 * 1000);
    ASSERT_TRUE(runUntil([&] { return host.count(first) >= 3 && host.count(second) >= 3; }));
    EXPECT_EQ(fired, kTimers);
}

// ---- A real exchange

TEST_F(EpollDispatcherTest, TcpExchangeAndPeerClose)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QHostAddress::LocalHost), 0)) << server.errorString().toStdString();
    QTcpSocket client;
    client.connectToHost(QHostAddress(QHostAddress::LocalHost), server.serverPort());
    ASSERT_TRUE(runUntil([&] { return server.hasPendingConnections() && client.state() == QAbstractSocket::ConnectedState; }));
    std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
    ASSERT_NE(accepted, nullptr);

    // More than the system's buffers hold, so the writer waits for room many times.
    QByteArray request(8 * 1024 * 1024, '\0');
    for (int i = 0; i < request.size(); ++i)
        request[i] = char(i % 251);
    client.write(request);
    QByteArray received;
    QObject::connect(accepted.get(), &QTcpSocket::readyRead, [&] { received += accepted->readAll(); });
    ASSERT_TRUE(runUntil([&] { return received.size() >= request.size(); })) << received.size();
    EXPECT_TRUE(received == request);

    accepted->write("pong");
    ASSERT_TRUE(runUntil([&] { return client.bytesAvailable() >= 4; }));
    EXPECT_EQ(client.readAll(), QByteArray("pong"));

    bool disconnected = false;
    QObject::connect(accepted.get(), &QTcpSocket::disconnected, [&] { disconnected = true; });
    client.disconnectFromHost();
    EXPECT_TRUE(runUntil([&] { return disconnected; }));
}

// ---- Straight calls: a SocketWatch's handler, a timer's handler

// Counts the events of a kind that reach the objects it filters.
class EventCounter : public QObject {
public:
    explicit EventCounter(QEvent::Type type) : type(type) {}
    int seen = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type)
            ++seen;
        return false;
    }

private:
    QEvent::Type type;
};

// The loop calls the handler itself, with no event on the way, as long as the watch is on; what
// the handler leaves to deleteLater goes when the loop takes over again.
TEST_F(EpollDispatcherTest, SocketWatchIsCalledStraightWhileEnabled)
{
    SocketPair pair;
    int calls = 0;
    QPointer<QObject> left = new QObject;
    std::unique_ptr<SocketWatch> watch;
    watch = std::make_unique<SocketWatch>(pair.reader(), QSocketNotifier::Read, [&] {
        if (++calls == 1) {
            watch->setEnabled(false);  // the byte stays waiting
            left->deleteLater();
        }
    }, nullptr);
    EventCounter events(QEvent::SockAct);
    watch->installEventFilter(&events);

    EXPECT_LT(runFor(kQuietMs), kFewPasses);
    EXPECT_EQ(calls, 0);
    send(pair.peer());
    ASSERT_TRUE(runUntil([&] { return calls == 1; }));
    EXPECT_TRUE(runUntil([&] { return left.isNull(); })) << "deleteLater from a straight call";
    EXPECT_LT(runFor(kQuietMs), kFewPasses) << "turned off with data waiting, the loop sleeps";
    EXPECT_EQ(calls, 1);

    watch->setEnabled(true);
    ASSERT_TRUE(runUntil([&] { return calls == 2; }));
    EXPECT_EQ(drain(pair.reader()), 1);
    EXPECT_EQ(events.seen, 0) << "no socket event was sent";
}

// A handler that deletes its own watch, with a writer on the same descriptor ready in the same
// pass: the writer is still served, the deleted watch never again.
TEST_F(EpollDispatcherTest, SocketWatchDeletedInItsHandler)
{
    SocketPair pair;
    int reads = 0;
    int writes = 0;
    std::unique_ptr<SocketWatch> reader;
    reader = std::make_unique<SocketWatch>(pair.reader(), QSocketNotifier::Read, [&] {
        ++reads;
        reader.reset();
    }, nullptr);
    SocketWatch writer(pair.reader(), QSocketNotifier::Write, [&] {
        if (++writes == 2)
            writer.setEnabled(false);
    }, nullptr);
    send(pair.peer());
    ASSERT_TRUE(runUntil([&] { return reads == 1 && writes == 2; })) << reads << " " << writes;
    EXPECT_LT(runFor(kQuietMs), kFewPasses);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(reader, nullptr);
}

// A timer given a handler times out into the handler, never as a timer event; the handler may
// kill its timer, and a timer started then (with the same number, as Qt gives them) is a plain
// one again.
TEST_F(EpollDispatcherTest, TimeoutHandlerTakesThePlaceOfTheTimerEvent)
{
    TimerHost host;
    const int id = host.startTimer(5);
    int calls = 0;
    int restarted = 0;
    size_t eventsBefore = 0;
    QPointer<QObject> left = new QObject;
    ASSERT_TRUE(dispatcher->callOnTimeout(id, [&] {
        if (++calls == 1)
            left->deleteLater();
        if (calls == 3) {
            eventsBefore = host.fired.size();
            host.killTimer(id);
            restarted = host.startTimer(5);
        }
    }));
    EXPECT_FALSE(dispatcher->callOnTimeout(123456, [] {})) << "no such timer";
    ASSERT_TRUE(runUntil([&] { return calls == 3 && restarted != 0 && host.count(restarted) >= 2; }))
        << calls << " handler calls, " << host.fired.size() << " timer events";
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(eventsBefore, 0u) << "timer events beside the handler";
    EXPECT_TRUE(runUntil([&] { return left.isNull(); })) << "deleteLater from a timeout handler";
}

// ---- The end of a pass

TEST_F(EpollDispatcherTest, EndOfPassHookRunsWithThePassFlags)
{
    // Whatever earlier tests left behind is delivered first.
    for (int i = 0; i < 100 && dispatcher->processEvents(QEventLoop::AllEvents); ++i) {
    }
    std::vector<QEventLoop::ProcessEventsFlags> calls;
    bool deliver = false;
    passHook() = [&](QEventLoop::ProcessEventsFlags flags) {
        calls.push_back(flags);
        return deliver;
    };
    EXPECT_FALSE(dispatcher->processEvents(QEventLoop::ExcludeUserInputEvents));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], QEventLoop::ExcludeUserInputEvents);
    deliver = true;
    EXPECT_TRUE(dispatcher->processEvents(QEventLoop::AllEvents)) << "what the hook delivers counts";
    ASSERT_EQ(calls.size(), 2u);

    // Also at the end of the passes of a running loop, after the pass's timers.
    deliver = false;
    bool timed = false;
    size_t callsAtTimeout = 0;
    QObject context;
    QTimer::singleShot(20, &context, [&] {
        timed = true;
        callsAtTimeout = calls.size();
    });
    ASSERT_TRUE(runUntil([&] { return timed; }));
    EXPECT_GT(calls.size(), callsAtTimeout);
    EXPECT_TRUE(calls.back() & QEventLoop::WaitForMoreEvents);
}

}  // namespace
