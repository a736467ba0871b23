// regbridge-lw's poll rate against a libmodbus server on loopback, beside a plain libmodbus
// client reading the same registers back to back, in one run.
//
//   build/bench/bench_lw_poll [seconds per side, default 5] [client CPU, default 2] [server CPU, default 3]
//
// The driver runs as the program runs it: a repeating 1 ms timer calls runCycle(), the client's
// readyRead() calls receiveFrame(). Its plan is four requests of 100 holding registers each.
// Both clients (the driver, then the plain libmodbus client) run on the main thread pinned to one
// CPU, and the server on a thread pinned to another. CPU time is the main thread's own.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "lw_engine/lw_driver.h"
#include "modbus/type_texts.h"
#include "net/qsocket_client.h"
#include "platform/shared_section.h"

namespace {

// The server's map, the driver's points and the plain client's reads all derive from these two
// counts: 4 * 100 = 400 registers, addresses 0 to 399.
constexpr int kRequests = 4;
constexpr int kRegistersPerRequest = 100;
// The 9 bytes are the TCP header (7), the function code and the byte count, giving 209 in all.
constexpr int kFrameLen = 9 + 2 * kRegistersPerRequest;  // a request window of exactly 100 registers
constexpr int kCycTimeMs = 1;

void pinThread(pthread_t thread, int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    // A failed pin is only reported; the run goes on wherever the scheduler puts the thread.
    if (pthread_setaffinity_np(thread, sizeof set, &set) != 0)
        std::fprintf(stderr, "cannot pin to CPU %d\n", cpu);
}

double threadCpuSeconds()
{
    timespec t{};
    // Measures the calling thread, so both readings of a difference must be taken on the same
    // thread. The server thread's work is not included.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A libmodbus server on 127.0.0.1 serving one connection after another until stopped.
class Server {
public:
    explicit Server(int cpu) : mapping(modbus_mapping_new(0, 0, kRequests * kRegistersPerRequest, 0))
    {
        for (int i = 0; i < kRequests * kRegistersPerRequest; ++i)
            mapping->tab_registers[i] = quint16(i);
        // Port 0 lets the kernel choose a free port; getsockname() below reads back which one, for
        // the clients to use.
        context = modbus_new_tcp("127.0.0.1", 0);
        listenSocket = modbus_tcp_listen(context, 1);
        sockaddr_in address{};
        socklen_t size = sizeof address;
        getsockname(listenSocket, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        // 20 ms without a request makes modbus_receive() return with ETIMEDOUT, so serve() gets to
        // check the stop flag even while a client stays connected but silent.
        modbus_set_indication_timeout(context, 0, 20000);
        // Started last, because serve() uses the context, the listening socket and the mapping at
        // once.
        thread = std::thread([this, cpu] {
            pinThread(pthread_self(), cpu);
            serve();
        });
    }
    ~Server()
    {
        // The thread must have ended before its socket, context and mapping are released; it sees
        // the flag within about 20 ms when idle.
        stopping = true;
        thread.join();
        ::close(listenSocket);
        modbus_free(context);
        modbus_mapping_free(mapping);
    }
    quint16 port = 0;
    std::atomic<long> replies{0};

private:
    void serve()
    {
        uint8_t request[MODBUS_TCP_MAX_ADU_LENGTH];
        while (!stopping) {
            pollfd waiting{listenSocket, POLLIN, 0};
            // modbus_tcp_accept() takes the socket by pointer; the copy keeps the member intact
            // whatever the call stores there.
            int listening = listenSocket;
            // The 20 ms limit lets the outer loop see the stop flag when no client connects.
            if (poll(&waiting, 1, 20) <= 0 || modbus_tcp_accept(context, &listening) < 0)
                continue;
            while (!stopping) {
                // A positive length is a request to answer. Zero and a timeout just wait for the
                // next one, while any other error, such as the client closing, leads back to
                // accepting.
                const int length = modbus_receive(context, request);
                if (length > 0) {
                    modbus_reply(context, request, length, mapping);
                    ++replies;
                } else if (length < 0 && errno != ETIMEDOUT) {
                    break;
                }
            }
            // Closes only the connection; the context is used again for the next client.
            modbus_close(context);
        }
    }

    modbus_mapping_t* mapping;
    modbus_t* context = nullptr;
    int listenSocket = -1;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

// What one side measured. The plain client has no timer, so its ticks stay 0 and print() leaves
// that column out.
struct Result {
    double seconds = 0;
    long ticks = 0;
    long answered = 0;
    double cpuSeconds = 0;
};

void writeConfiguration(const QString& directory, quint16 port)
{
    QFile device(directory + "/lw.xml");
    device.open(QIODevice::WriteOnly);
    device.write(QStringLiteral("<lw><frameLen>%1</frameLen><cycTime>%2</cycTime><ipAddress>127.0.0.1</ipAddress>"
                                "<iPort>%3</iPort><stateVar>11000</stateVar><rmtPort>0</rmtPort></lw>")
                     .arg(kFrameLen)
                     .arg(kCycTimeMs)
                     .arg(port)
                     .toUtf8());
    QString points;
    // Each point's index equals its address, since %3 appears twice: i = 250 gives add="250" and
    // index="250".
    for (int i = 0; i < kRequests * kRegistersPerRequest; ++i)
        points += QStringLiteral("<point rtype=\"%1\" dtype=\"%2\" id=\"1\" add=\"%3\" reg=\"%4\" k=\"1\" index=\"%3\"/>\n")
                      .arg(readOnlyText(), dataTypeText(TypeWord))
                      .arg(i)
                      .arg(regText(RegHolding));
    QFile map(directory + "/lw_Reg.xml");
    map.open(QIODevice::WriteOnly);
    map.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lw>\n%1</lw>\n").arg(points).toUtf8());
}

// A bare 1 ms timer, for comparison with the driver's tick rate.
double plainTimerRate(double seconds)
{
    QTimer timer;
    long ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    QElapsedTimer clock;
    timer.start(kCycTimeMs);
    clock.start();
    // Waiting blocks until an event comes, so the running timer is also what brings the loop back
    // to its time check.
    while (clock.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Divides by the time really elapsed, because the last wait can run past the requested end.
    return ticks / (clock.nsecsElapsed() * 1e-9);
}

Result runDriver(quint16 port, double seconds)
{
    QTemporaryDir dir;
    writeConfiguration(dir.path(), port);
    const QString section = QStringLiteral("rbbench_%1").arg(getpid());
    Result result;
    {
        // The inner block destroys the timer and the driver, and with them the lambdas that refer
        // to them, before the section is removed.
        lw::ModbusDriver driver(section);
        driver.setMonitorSink([&](const MonitorRecord& record) {
            if (record.kind() == MonitorRecord::Received)
                ++result.answered;
        });
        driver.loadConfiguration(dir.path(), "lw");
        // The plan is read only when the request count matches. A mismatch is reported but doesn't
        // stop the run, so its figures then belong to another load.
        if (driver.requestCount != kRequests || driver.plan[0].quantity != kRegistersPerRequest)
            std::fprintf(stderr, "unexpected plan: %d requests\n", driver.requestCount);
        QObject::connect(driver.deviceClient.get(), &QSocketClient::readyRead, [&] { driver.receiveFrame(); });
        QElapsedTimer clock;
        clock.start();
        // Each pass waits at most 10 ms, so the 5 s limit holds even if no event arrives.
        while (driver.deviceClient->connectionState() != QAbstractSocket::ConnectedState && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);

        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            driver.runCycle();
            ++result.ticks;
        });
        timer.start(kCycTimeMs);
        // Drops answers counted while connecting. The ticks need no reset, as the timer can fire
        // only once events are processed again below.
        result.answered = 0;
        const double cpuStart = threadCpuSeconds();
        clock.start();
        while (clock.elapsed() < seconds * 1000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        result.seconds = clock.nsecsElapsed() * 1e-9;
        result.cpuSeconds = threadCpuSeconds() - cpuStart;
        timer.stop();
    }
    SharedSection::remove(section);
    return result;
}

Result runPlainClient(quint16 port, double seconds)
{
    Result result;
    modbus_t* context = modbus_new_tcp("127.0.0.1", port);
    if (modbus_connect(context) != 0) {
        std::fprintf(stderr, "plain client: %s\n", modbus_strerror(errno));
        modbus_free(context);
        return result;
    }
    uint16_t registers[kRegistersPerRequest];
    QElapsedTimer clock;
    const double cpuStart = threadCpuSeconds();
    clock.start();
    // Cycles through start addresses 0, 100, 200 and 300. Each call blocks until its answer or an
    // error, and only full answers of 100 registers count.
    for (int i = 0; clock.elapsed() < seconds * 1000; i = (i + 1) % kRequests)
        if (modbus_read_registers(context, i * kRegistersPerRequest, kRegistersPerRequest, registers)
            == kRegistersPerRequest)
            ++result.answered;
    result.seconds = clock.nsecsElapsed() * 1e-9;
    result.cpuSeconds = threadCpuSeconds() - cpuStart;
    modbus_close(context);
    modbus_free(context);
    return result;
}

void print(const char* name, const Result& r)
{
    // CPU time is shown in microseconds per answer: 0.5 s over 20000 answers prints 25.00. With no
    // answers it prints 0 instead of dividing by zero.
    std::printf("%-26s %12.0f %14.2f", name, r.answered / r.seconds, r.answered ? r.cpuSeconds / r.answered * 1e6 : 0.0);
    if (r.ticks)
        std::printf(" %12.0f", r.ticks / r.seconds);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5;
    const int clientCpu = argc > 2 ? std::atoi(argv[2]) : 2;
    const int serverCpu = argc > 3 ? std::atoi(argv[3]) : 3;
    // Both variables must be set before the application object exists, since Qt reads them as it
    // starts up.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "default.debug=false");  // the plan's two counts
    QCoreApplication app(argc, argv);
    // The server thread inherits this pin when created, then moves itself to its own CPU.
    pinThread(pthread_self(), clientCpu);
    Server server(serverCpu);

    std::printf("client on CPU %d, server on CPU %d, %g s per side; requests of %d registers\n", clientCpu,
                serverCpu, seconds, kRegistersPerRequest);
    const double timerRate = plainTimerRate(std::min(seconds, 2.0));
    // The sides run in turn because the server handles one connection at a time; the driver has to
    // be gone before the plain client is served.
    const Result driver = runDriver(server.port, seconds);
    const Result plain = runPlainClient(server.port, seconds);
    std::printf("%-26s %12s %14s %12s\n", "", "answered/s", "CPU us/answer", "ticks/s");
    print("regbridge-lw, cycTime 1 ms", driver);
    print("plain libmodbus client", plain);
    std::printf("%-26s %12s %14s %12.0f\n", "plain QTimer, 1 ms", "", "", timerRate);
    // The total also covers replies outside the timed windows, so it can exceed the answers of
    // both sides added together.
    std::printf("server replies: %ld\n", server.replies.load());
    return 0;
}
