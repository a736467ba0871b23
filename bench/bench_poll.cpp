// The poll clock and the hot path of the real programs, measured as a user runs them: regbridge-lw
// against a libmodbus server, regbridge with a libmodbus device connected in, beside libmodbus
// clients that read the same registers, all in one run.
//
//   build/bench/bench_poll [seconds per case, default 10] [driver CPU, default 2] [device CPU, default 3]
//                          [directory of the programs, default build/bin] [rounds, default 3]
//                          [directory of other programs to compare, in the same rounds]
//
// The programs use the store "RAMRT": run this in a namespace of its own (bench/README.md). The
// driver (or the client anchor) is pinned to one CPU, the libmodbus peer to another. CPU time is
// the whole driver process's (its CPU clock), or the anchor thread's own.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <fcntl.h>
#include <memory>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "modbus/type_texts.h"

extern char** environ;

namespace {

constexpr int kRequests = 4;  // a plan of four read requests
constexpr int kMapSize = kRequests * 100;
constexpr int kFrameLen = 209;  // room for an answer of 100 registers

double monotonicSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    if (clock_gettime(clock, &t) != 0)
        return 0;
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void pin(pthread_t thread, int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (pthread_setaffinity_np(thread, sizeof set, &set) != 0)
        std::fprintf(stderr, "cannot pin to CPU %d\n", cpu);
}

quint16 freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(s);
    return ntohs(address.sin_port);
}

// The libmodbus side, on a thread of its own: a server that listens (regbridge-lw and the client
// anchors connect to it) or a device that connects to regbridge's port. It answers every read
// request from a map of 400 holding registers and notes when each request arrived.
class Peer {
public:
    enum Role { Listen, ConnectIn };

    Peer(Role role, int cpu, quint16 targetPort = 0)
        : role(role), mapping(modbus_mapping_new(0, 0, kMapSize, 0)), arrivals(4000000)
    {
        for (int i = 0; i < kMapSize; ++i)
            mapping->tab_registers[i] = quint16(i);
        if (role == Listen) {
            context = modbus_new_tcp("127.0.0.1", 0);
            listenSocket = modbus_tcp_listen(context, 1);
            sockaddr_in address{};
            socklen_t size = sizeof address;
            getsockname(listenSocket, reinterpret_cast<sockaddr*>(&address), &size);
            port = ntohs(address.sin_port);
        } else {
            context = modbus_new_tcp("127.0.0.1", targetPort);
            port = targetPort;
        }
        modbus_set_indication_timeout(context, 0, 20000);
        thread = std::thread([this, cpu] {
            pin(pthread_self(), cpu);
            serve();
        });
    }
    ~Peer()
    {
        stopping = true;
        thread.join();
        if (listenSocket >= 0)
            ::close(listenSocket);
        modbus_free(context);
        modbus_mapping_free(mapping);
    }

    quint16 port = 0;
    long requests() const { return count.load(std::memory_order_acquire); }
    // When the latest request arrived (monotonic seconds), 0 before the first.
    double lastArrival() const
    {
        const long n = std::min<long>(requests(), long(arrivals.size()));
        return n > 0 ? arrivals[n - 1] : 0;
    }
    // Requests that arrived between from and to (monotonic seconds), and the mean spacing of them.
    struct Span {
        long requests = 0;
        double meanPeriod = 0;
    };
    Span between(double from, double to) const
    {
        Span span;
        const long n = std::min<long>(requests(), long(arrivals.size()));
        double first = 0, last = 0;
        for (long i = 0; i < n; ++i) {
            if (arrivals[i] < from || arrivals[i] > to)
                continue;
            if (span.requests++ == 0)
                first = arrivals[i];
            last = arrivals[i];
        }
        if (span.requests > 1)
            span.meanPeriod = (last - first) / double(span.requests - 1);
        return span;
    }

private:
    bool attach()
    {
        if (role == Listen) {
            pollfd waiting{listenSocket, POLLIN, 0};
            int listening = listenSocket;
            return poll(&waiting, 1, 20) > 0 && modbus_tcp_accept(context, &listening) >= 0;
        }
        if (modbus_connect(context) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return false;
    }

    void serve()
    {
        uint8_t request[MODBUS_TCP_MAX_ADU_LENGTH];
        while (!stopping) {
            if (!attach())
                continue;
            while (!stopping) {
                const int length = modbus_receive(context, request);
                if (length > 0) {
                    const long n = count.load(std::memory_order_relaxed);
                    if (n < long(arrivals.size()))
                        arrivals[n] = monotonicSeconds();
                    modbus_reply(context, request, length, mapping);
                    count.store(n + 1, std::memory_order_release);
                } else if (length < 0 && errno != ETIMEDOUT) {
                    break;
                }
            }
            modbus_close(context);
        }
    }

    Role role;
    modbus_mapping_t* mapping;
    modbus_t* context = nullptr;
    int listenSocket = -1;
    std::vector<double> arrivals;
    std::atomic<long> count{0};
    std::atomic<bool> stopping{false};
    std::thread thread;
};

// One of the driver programs, started from a directory of its own with its two files, pinned.
class Program {
public:
    struct Setup {
        const char* program;  // regbridge or regbridge-lw
        int cycTime = 1;
        quint16 devicePort = 0;  // regbridge: where it listens; regbridge-lw: where it connects
        const char* glib = nullptr;  // QT_NO_GLIB as the user may set it; nullptr: not set
        int waiting = 0;  // regbridge: idle connections that wait behind the device
    };

    Program(const QString& binDir, const Setup& setup, int cpu)
    {
        const QString name = "bench";
        writeFiles(name, setup);
        const QByteArray link = QFile::encodeName(dir.path() + "/" + name);
        QFile::link(binDir + "/" + setup.program, QString::fromLocal8Bit(link));

        std::vector<QByteArray> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "QT_NO_GLIB=", 11) != 0 && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
                env.emplace_back(*e);
        env.emplace_back("QT_QPA_PLATFORM=offscreen");
        if (setup.glib)
            env.emplace_back(QByteArray("QT_NO_GLIB=") + setup.glib);
        std::vector<char*> envp;
        for (QByteArray& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(link.constData()), nullptr};

        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        pid = fork();
        if (pid == 0) {
            sched_setaffinity(0, sizeof set, &set);
            const int quiet = ::open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            execve(argv[0], argv, envp.data());
            _exit(127);
        }
        if (clock_getcpuclockid(pid, &cpuClock) != 0)
            std::fprintf(stderr, "no CPU clock for %s\n", setup.program);
    }
    ~Program()
    {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    double cpu() const { return cpuSeconds(cpuClock); }

private:
    void writeFiles(const QString& name, const Setup& setup)
    {
        const bool lw = QByteArray(setup.program) == "regbridge-lw";
        QString device = QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<%1><frameLen>%2</frameLen>"
                                 "<cycTime>%3</cycTime><iPort>%4</iPort><rmtPort>%5</rmtPort>"
                                 "<stateVar>11999</stateVar>")
                             .arg(name).arg(kFrameLen).arg(setup.cycTime).arg(setup.devicePort)
                             .arg(freePort() - 5002);
        if (lw)
            device += "<ipAddress>127.0.0.1</ipAddress>";
        device += QString("</%1>\n").arg(name);
        QFile deviceFile(dir.path() + "/" + name + ".xml");
        deviceFile.open(QIODevice::WriteOnly);
        deviceFile.write(device.toUtf8());

        // Four requests: regbridge-lw asks for 100 registers a request (add 0-99, 100-199, ...);
        // regbridge counts addresses doubled, so 50 points (add 0-49, 100-149, ...) make a
        // request of 99 registers.
        const int perRequest = lw ? 100 : 50;
        QByteArray map = QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<%1>\n").arg(name).toUtf8();
        const QByteArray attributes = QString("rtype=\"%1\" id=\"1\" reg=\"%2\" dtype=\"%3\" k=\"1\"")
                                          .arg(readOnlyText(), regText(RegHolding), dataTypeText(TypeWord))
                                          .toUtf8();
        for (int r = 0; r < kRequests; ++r)
            for (int i = 0; i < perRequest; ++i)
                map += "  <point " + attributes + " add=\"" + QByteArray::number(r * 100 + i) + "\" index=\""
                       + QByteArray::number(r * 100 + i) + "\"/>\n";
        map += QString("</%1>\n").arg(name).toUtf8();
        QFile mapFile(dir.path() + "/" + name + "_Reg.xml");
        mapFile.open(QIODevice::WriteOnly);
        mapFile.write(map);
    }

    QTemporaryDir dir;
    pid_t pid = -1;
    clockid_t cpuClock{};
};

struct Figures {
    double answeredPerSecond = 0;
    double cpuPerAnswerUs = 0;
    double meanPeriodMs = 0;
    double cpuPercent = 0;
};

bool waitForRequests(const Peer& peer, double timeout)
{
    const double until = monotonicSeconds() + timeout;
    while (peer.requests() == 0 && monotonicSeconds() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return peer.requests() > 0;
}

// A driver with a device: after the first request and a second of settling, `seconds` of polling,
// while `alongside` (when given) runs on a thread of its own, told the driver's peer.
Figures measureDriver(const QString& binDir, Program::Setup setup, double seconds, int cpu, int peerCpu,
                      const std::function<void(const Peer&)>& alongside = {})
{
    const bool lw = QByteArray(setup.program) == "regbridge-lw";
    const quint16 listenPort = freePort();
    std::unique_ptr<Peer> peer;
    if (lw)
        peer = std::make_unique<Peer>(Peer::Listen, peerCpu);
    setup.devicePort = lw ? peer->port : listenPort;
    Program program(binDir, setup, cpu);
    if (!lw)
        peer = std::make_unique<Peer>(Peer::ConnectIn, peerCpu, listenPort);
    Figures f;
    if (!waitForRequests(*peer, 10)) {
        std::fprintf(stderr, "%s sent no request\n", setup.program);
        return f;
    }
    std::vector<int> waiting;
    for (int i = 0; i < setup.waiting; ++i) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(listenPort);
        if (s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            waiting.push_back(s);
        else if (s >= 0)
            ::close(s);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double t0 = monotonicSeconds(), cpu0 = program.cpu();
    const long n0 = peer->requests();
    std::thread beside;
    if (alongside)
        beside = std::thread([&] { alongside(*peer); });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double t1 = monotonicSeconds(), cpu1 = program.cpu();
    const long answered = peer->requests() - n0;
    if (beside.joinable())
        beside.join();
    for (const int s : waiting)
        ::close(s);
    f.answeredPerSecond = answered / (t1 - t0);
    f.cpuPerAnswerUs = answered ? (cpu1 - cpu0) / answered * 1e6 : 0;
    f.meanPeriodMs = peer->between(t0, t1).meanPeriod * 1e3;
    f.cpuPercent = (cpu1 - cpu0) / (t1 - t0) * 100;
    return f;
}

// A driver without a device (regbridge-lw keeps trying a port where nothing listens).
Figures measureIdle(const QString& binDir, const char* name, double seconds, int cpu)
{
    Program::Setup setup{name, 1000, freePort()};
    Program program(binDir, setup, cpu);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double t0 = monotonicSeconds(), cpu0 = program.cpu();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    Figures f;
    f.cpuPercent = (program.cpu() - cpu0) / (monotonicSeconds() - t0) * 100;
    return f;
}

// A plain libmodbus client reading the four requests in turn, on a thread pinned to the
// driver's CPU: back to back, or one request per absolute deadline of periodUs, on a grid
// through `gridAt` (monotonic seconds) when it is given.
Figures measureClient(double seconds, int cpu, int peerCpu, int periodUs, double gridAt = 0)
{
    Peer peer(Peer::Listen, peerCpu);
    Figures f;
    std::thread client([&] {
        pin(pthread_self(), cpu);
        modbus_t* context = modbus_new_tcp("127.0.0.1", peer.port);
        if (modbus_connect(context) != 0) {
            modbus_free(context);
            return;
        }
        uint16_t registers[100];
        clockid_t own;
        pthread_getcpuclockid(pthread_self(), &own);
        timespec deadline{};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        if (gridAt > 0) {
            const double period = periodUs * 1e-6;
            const double start = gridAt + std::ceil((monotonicSeconds() - gridAt) / period) * period;
            deadline.tv_sec = time_t(start);
            deadline.tv_nsec = long((start - double(deadline.tv_sec)) * 1e9);
        }
        long answered = 0;
        const double cpu0 = cpuSeconds(own), t0 = monotonicSeconds();
        for (int i = 0; monotonicSeconds() - t0 < seconds; i = (i + 1) % kRequests) {
            if (periodUs > 0) {
                deadline.tv_nsec += periodUs * 1000L;
                if (deadline.tv_nsec >= 1000000000L) {
                    deadline.tv_nsec -= 1000000000L;
                    ++deadline.tv_sec;
                }
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
            }
            if (modbus_read_registers(context, i * 100, 100, registers) == 100)
                ++answered;
        }
        const double t1 = monotonicSeconds();
        f.answeredPerSecond = answered / (t1 - t0);
        f.cpuPerAnswerUs = answered ? (cpuSeconds(own) - cpu0) / answered * 1e6 : 0;
        f.cpuPercent = (cpuSeconds(own) - cpu0) / (t1 - t0) * 100;
        modbus_close(context);
        modbus_free(context);
    });
    client.join();
    return f;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void row(const char* what, const Figures& f)
{
    std::printf("%-44s %10.0f %12.1f %12.4f\n", what, f.answeredPerSecond, f.cpuPerAnswerUs, f.meanPeriodMs);
}

}  // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    const int cpu = argc > 2 ? std::atoi(argv[2]) : 2;
    const int peerCpu = argc > 3 ? std::atoi(argv[3]) : 3;
    const QString binDir = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString(REGBRIDGE_BIN_DIR);
    const int rounds = argc > 5 ? std::max(1, std::atoi(argv[5])) : 3;
    const QString otherDir = argc > 6 ? QString::fromLocal8Bit(argv[6]) : QString();
    pin(pthread_self(), peerCpu);  // the bench's own waiting stays off the driver's CPU
    std::printf("driver or client on CPU %d, libmodbus peer on CPU %d, %g s a case, programs from %s\n", cpu,
                peerCpu, seconds, qPrintable(binDir));

    std::printf("\ncycTime 1 ms, four requests of 100 (regbridge: 99) registers, %d rounds\n", rounds);
    std::printf("%-44s %10s %12s %12s\n", "", "answered/s", "CPU us/answ", "period ms");
    // The drivers and the paced client take turns, so that each ratio compares figures of the
    // same minutes of a machine whose speed drifts.
    std::vector<double> lwRatios, rbRatios, otherLwRatios, otherRbRatios;
    Figures lw, rb;
    for (int round = 1; round <= rounds; ++round) {
        std::printf("round %d\n", round);
        lw = measureDriver(binDir, {"regbridge-lw", 1}, seconds, cpu, peerCpu);
        row("regbridge-lw", lw);
        rb = measureDriver(binDir, {"regbridge", 1}, seconds, cpu, peerCpu);
        row("regbridge, one device connected in", rb);
        Figures otherLw, otherRb;
        if (!otherDir.isEmpty()) {
            otherLw = measureDriver(otherDir, {"regbridge-lw", 1}, seconds, cpu, peerCpu);
            row("regbridge-lw (compared)", otherLw);
            otherRb = measureDriver(otherDir, {"regbridge", 1}, seconds, cpu, peerCpu);
            row("regbridge (compared)", otherRb);
        }
        const Figures paced = measureClient(seconds, cpu, peerCpu, 1000);
        row("libmodbus client, absolute 1 ms deadlines", paced);
        if (paced.cpuPerAnswerUs > 0 && lw.cpuPerAnswerUs > 0 && rb.cpuPerAnswerUs > 0) {
            lwRatios.push_back(lw.cpuPerAnswerUs / paced.cpuPerAnswerUs);
            rbRatios.push_back(rb.cpuPerAnswerUs / paced.cpuPerAnswerUs);
            std::printf("%-44s %10s %12.2f / %.2f\n", "ratio to the paced client, lw / regbridge", "",
                        lwRatios.back(), rbRatios.back());
        }
        if (paced.cpuPerAnswerUs > 0 && otherLw.cpuPerAnswerUs > 0 && otherRb.cpuPerAnswerUs > 0) {
            otherLwRatios.push_back(otherLw.cpuPerAnswerUs / paced.cpuPerAnswerUs);
            otherRbRatios.push_back(otherRb.cpuPerAnswerUs / paced.cpuPerAnswerUs);
            std::printf("%-44s %10s %12.2f / %.2f\n", "... of the compared programs", "", otherLwRatios.back(),
                        otherRbRatios.back());
        }
    }
    if (!otherLwRatios.empty())
        std::printf("median ratio of the compared programs: regbridge-lw %.2f, regbridge %.2f\n",
                    median(otherLwRatios), median(otherRbRatios));
    if (!lwRatios.empty())
        std::printf("median ratio to the paced client over %zu rounds: regbridge-lw %.2f, regbridge %.2f\n",
                    lwRatios.size(), median(lwRatios), median(rbRatios));
    // Side by side: the paced client runs on the driver's CPU during the driver's own window, so
    // that both see the same minutes of the machine. Its deadlines lie half a period after the
    // driver's requests, so that the two never wake at the same moment, whatever phase each
    // would start in.
    std::printf("\nside by side: the paced client on the same CPU at the same time as the driver\n");
    std::vector<double> lwBeside, rbBeside;
    for (int round = 1; round <= rounds; ++round) {
        for (const char* program : {"regbridge-lw", "regbridge"}) {
            Figures client;
            const Figures driver = measureDriver(binDir, {program, 1}, seconds, cpu, peerCpu,
                                                 [&](const Peer& driversPeer) {
                                                     client = measureClient(seconds, cpu, peerCpu, 1000,
                                                                            driversPeer.lastArrival() + 0.0005);
                                                 });
            const double ratio = client.cpuPerAnswerUs > 0 ? driver.cpuPerAnswerUs / client.cpuPerAnswerUs : 0;
            std::printf("%-26s %6.0f/s %6.1f us   client %6.0f/s %6.1f us   ratio %.2f\n", program,
                        driver.answeredPerSecond, driver.cpuPerAnswerUs, client.answeredPerSecond,
                        client.cpuPerAnswerUs, ratio);
            if (ratio > 0 && driver.cpuPerAnswerUs > 0)
                (QByteArray(program) == "regbridge" ? rbBeside : lwBeside).push_back(ratio);
        }
    }
    if (!lwBeside.empty() && !rbBeside.empty())
        std::printf("median ratio side by side: regbridge-lw %.2f, regbridge %.2f\n", median(lwBeside),
                    median(rbBeside));

    // At scale: the event loop watches every connection, not only the one polled.
    constexpr int kWaiting = 500;
    std::printf("\nregbridge with %d more device connections waiting behind the one polled\n", kWaiting);
    for (int round = 1; round <= (otherDir.isEmpty() ? 1 : 2); ++round) {
        Program::Setup many{"regbridge", 1};
        many.waiting = kWaiting;
        row("regbridge", measureDriver(binDir, many, seconds, cpu, peerCpu));
        if (!otherDir.isEmpty())
            row("regbridge (compared)", measureDriver(otherDir, many, seconds, cpu, peerCpu));
    }

    std::printf("\nthe same driver on Qt's event dispatchers, and the client back to back\n");
    for (const char* value : {"1", ""}) {  // set but empty: Qt's glib dispatcher
        Program::Setup dispatcher{"regbridge-lw", 1};
        dispatcher.glib = value;
        const QByteArray what = QByteArray("regbridge-lw, QT_NO_GLIB=") + value
                                + (*value ? " (plain dispatcher)" : " (glib dispatcher)");
        row(what.constData(), measureDriver(binDir, dispatcher, seconds, cpu, peerCpu));
    }
    row("libmodbus client, back to back", measureClient(seconds / 2, cpu, peerCpu, 0));

    std::printf("\nmean period against cycTime\n");
    std::printf("%-44s %10s %12s\n", "", "period ms", "off by");
    const double longRun = std::max(seconds, 10.0);
    const struct {
        const char* program;
        int cycTime;
        double seconds;
    } periods[] = {{"regbridge-lw", 1, 0}, {"regbridge", 1, 0}, {"regbridge-lw", 10, seconds},
                   {"regbridge-lw", 100, seconds}, {"regbridge-lw", 1000, longRun}, {"regbridge", 1000, longRun}};
    for (const auto& p : periods) {
        const Figures f = p.seconds == 0 ? (QByteArray(p.program) == "regbridge" ? rb : lw)
                                         : measureDriver(binDir, {p.program, p.cycTime}, p.seconds, cpu, peerCpu);
        const QByteArray what = QByteArray(p.program) + ", cycTime " + QByteArray::number(p.cycTime);
        std::printf("%-44s %10.4f %+11.2f %%\n", what.constData(), f.meanPeriodMs,
                    (f.meanPeriodMs / p.cycTime - 1) * 100);
    }

    std::printf("\nidle CPU at cycTime 1000 without a device\n");
    for (const char* name : {"regbridge", "regbridge-lw"})
        std::printf("%-44s %9.4f %%\n", name, measureIdle(binDir, name, longRun, cpu).cpuPercent);
    return 0;
}
