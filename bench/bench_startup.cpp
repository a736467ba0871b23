// Start-up with a register map of 12000 points, one per variable: reading the configuration and
// building the plan in-process (time and heap), and the real program from its start to the
// first read request on a device connection (time and resident memory).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "bench_config.h"
#include "engine/modbus_driver.h"
#include "platform/shared_section.h"

namespace {

constexpr int kPoints = 12000;

std::size_t heapInUse() { return mallinfo2().uordblks; }

long residentKiB(qint64 pid)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void quietDebug(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

// Arguments: frameLen, points.
void BM_LoadConfiguration(benchmark::State& state)
{
    const int frameLen = int(state.range(0));
    const int points = int(state.range(1));
    QTemporaryDir dir;
    bench::writeConfig(dir.path(), "pump1", frameLen, points);
    const QString section = bench::sectionName("startup");
    std::size_t heap = 0;
    std::size_t peak = 0;
    int requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto driver = std::make_unique<ModbusDriver>(BuildOptions::forBuild(Build::Regbridge), section);
        malloc_trim(0);
        const std::size_t before = heapInUse();
        const long rssBefore = residentKiB(getpid());
        state.ResumeTiming();
        driver->loadConfiguration(dir.path(), "pump1");
        state.PauseTiming();
        heap = heapInUse() - before;
        // What the load touched at its peak (the parsed document is gone by now).
        peak = std::max<std::size_t>(peak, std::size_t(residentKiB(getpid()) - rssBefore));
        requests = driver->requestCount;
        driver.reset();
        state.ResumeTiming();
    }
    SharedSection::remove(section);
    state.counters["requests"] = requests;
    state.counters["kept_heap_KiB"] = double(heap) / 1024;
    state.counters["kept_B_per_point"] = points ? double(heap) / points : 0;
    state.counters["peak_rss_growth_KiB"] = double(peak);
}
BENCHMARK(BM_LoadConfiguration)
    ->ArgNames({"frameLen", "points"})
    ->Args({255, kPoints})
    ->Args({10, kPoints})
    ->Args({255, kPoints / 2})
    ->Args({10, kPoints / 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The two halves of the load, for frameLen 255 and 10: reading the register map, and sorting and
// planning its points.
void BM_ReadRegisterMap(benchmark::State& state)
{
    QTemporaryDir dir;
    bench::writeConfig(dir.path(), "pump1", 255, kPoints);
    for (auto _ : state) {
        RegisterMap map;
        readRegisterMap(dir.path(), "pump1", false, map);
        benchmark::DoNotOptimize(map.readPoints.size());
    }
}
BENCHMARK(BM_ReadRegisterMap)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BuildPlan(benchmark::State& state)
{
    QTemporaryDir dir;
    bench::writeConfig(dir.path(), "pump1", 255, kPoints);
    RegisterMap map;
    readRegisterMap(dir.path(), "pump1", false, map);
    for (auto _ : state) {
        PointList points = map.readPoints;
        Plan plan;
        buildPlan(points, qint32(state.range(0)), BuildOptions::forBuild(Build::Regbridge), plan);
        benchmark::DoNotOptimize(plan.size());
    }
}
BENCHMARK(BM_BuildPlan)->ArgName("frameLen")->Arg(255)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(5);

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Connects to the device port as soon as it listens and waits for the first 12-byte request.
bool awaitFirstRequest(quint16 port, std::chrono::steady_clock::time_point deadline)
{
    while (std::chrono::steady_clock::now() < deadline) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const timeval wait{10, 0};
            setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            char request[12];
            const bool ok = ::recv(s, request, sizeof request, MSG_WAITALL) == sizeof request;
            ::close(s);
            return ok;
        }
        ::close(s);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// The real program (it uses the store "RAMRT": not beside the process tests). Time from its
// start to the first read request on a connection, with cycTime 1 ms; resident memory then.
// Arguments: frameLen, points.
void BM_ProgramFirstRequest(benchmark::State& state)
{
    const int frameLen = int(state.range(0));
    const int points = int(state.range(1));
    QTemporaryDir dir;
    long rss = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const quint16 port = freePort();
        bench::writeConfig(dir.path(), "pump1", frameLen, points, 1, port, freePort() - 5002);
        QFile::remove(dir.filePath("pump1"));
        QFile::link(QStringLiteral(REGBRIDGE_BIN_DIR "/regbridge"), dir.filePath("pump1"));
        QProcess program;
        program.setProgram(dir.filePath("pump1"));
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("QT_LOGGING_RULES", "*.debug=false");
        program.setProcessEnvironment(environment);
        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        program.start();
        const bool ok = program.waitForStarted(10000)
                        && awaitFirstRequest(port, start + std::chrono::seconds(60));
        state.PauseTiming();
        rss = residentKiB(program.processId());
        program.terminate();
        program.waitForFinished(10000);
        if (!ok) {
            state.SkipWithError("no request from the program");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["rss_KiB"] = double(rss);
}
BENCHMARK(BM_ProgramFirstRequest)
    ->ArgNames({"frameLen", "points"})
    ->Args({255, kPoints})
    ->Args({10, kPoints})
    ->Args({255, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(quietDebug);
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
