// Start-up with a register map of 12000 and 24000 points, one per variable: loading the
// configuration in-process (time and heap, both builds, and its two halves), then the real
// program from exec to its device port listening and to the first read request on a device
// connection (time, resident memory and its peak), ending with a table of each figure beside its
// anchor: the program with an empty map in the same run, and the figures before and the goals
// of this work.
//
//   taskset -c 2,3 build/bench/bench_startup [--runs=N] [google benchmark flags]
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
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "bench_config.h"
#include "config/lw_plan.h"
#include "engine/modbus_driver.h"
#include "platform/shared_section.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPoints = 12000;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::size_t heapInUse() { return mallinfo2().uordblks; }

// A field of /proc/PID/status in KiB (VmRSS, VmHWM).
long statusKiB(qint64 pid, const char* field)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void quietDebug(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

// --- In-process: loadConfiguration of regbridge.

struct LoadRun {
    double ms = 0;
    std::size_t keptHeap = 0;  // bytes in use afterwards that were not before
    long rssGrowthKiB = 0;     // resident memory the load left touched
    int requests = 0;
};

LoadRun loadOnce(const QString& dir, const QString& section)
{
    auto driver = std::make_unique<ModbusDriver>(BuildOptions::forBuild(Build::Regbridge), section);
    malloc_trim(0);
    const std::size_t before = heapInUse();
    const long rssBefore = statusKiB(getpid(), "VmRSS:");
    const auto start = Clock::now();
    driver->loadConfiguration(dir, "pump1");
    LoadRun run;
    run.ms = msSince(start);
    run.keptHeap = heapInUse() - before;
    run.rssGrowthKiB = statusKiB(getpid(), "VmRSS:") - rssBefore;
    run.requests = driver->requestCount;
    return run;
}

// Arguments: frameLen, points.
void BM_LoadConfiguration(benchmark::State& state)
{
    const int frameLen = int(state.range(0));
    const int points = int(state.range(1));
    QTemporaryDir dir;
    bench::writeConfig(dir.path(), "pump1", frameLen, points);
    const QString section = bench::sectionName("startup");
    LoadRun last;
    long rssGrowth = 0;
    for (auto _ : state) {
        last = loadOnce(dir.path(), section);
        state.SetIterationTime(last.ms / 1000);
        rssGrowth = std::max(rssGrowth, last.rssGrowthKiB);
    }
    SharedSection::remove(section);
    state.counters["requests"] = last.requests;
    state.counters["kept_heap_KiB"] = double(last.keptHeap) / 1024;
    state.counters["kept_B_per_point"] = points ? double(last.keptHeap) / points : 0;
    state.counters["rss_growth_KiB"] = double(rssGrowth);
}
BENCHMARK(BM_LoadConfiguration)
    ->ArgNames({"frameLen", "points"})
    ->Args({255, kPoints})
    ->Args({10, kPoints})
    ->Args({255, 2 * kPoints})
    ->Args({10, 2 * kPoints})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// The two halves of regbridge's load: reading the register map, and sorting and planning its
// points (argument frameLen); and regbridge-lw's whole register map load.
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

void BM_LwLoadRegisterMap(benchmark::State& state)
{
    QTemporaryDir dir;
    bench::writeConfig(dir.path(), "pump1", 255, kPoints);
    for (auto _ : state) {
        RegisterMap map;
        lw::Plan plan;
        lw::loadRegisterMap(dir.path(), "pump1", qint32(state.range(0)), map, plan);
        benchmark::DoNotOptimize(plan.size());
    }
}
BENCHMARK(BM_LwLoadRegisterMap)->ArgName("frameLen")->Arg(255)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(5);

// --- The real program (it uses the store "RAMRT": not beside the process tests).

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

int connectTo(quint16 port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return s;
    ::close(s);
    return -1;
}

struct ProgramRun {
    bool ok = false;
    double listeningMs = 0;     // from exec to the device port accepting a connection
    double firstRequestMs = 0;  // ... to the first read request on it
    long rssKiB = 0;            // resident memory then
    long peakKiB = 0;           // the peak of resident memory until then
};

// Starts regbridge (cycTime 1 ms) in dir with the given map; the device connects as soon as the
// port listens and waits for the first 12-byte request.
ProgramRun runProgram(const QString& dir, int frameLen, int points)
{
    const quint16 port = freePort();
    bench::writeConfig(dir, "pump1", frameLen, points, 1, port, freePort() - 5002);
    QFile::remove(dir + "/pump1");
    QFile::link(QStringLiteral(REGBRIDGE_BIN_DIR "/regbridge"), dir + "/pump1");
    QProcess program;
    program.setProgram(dir + "/pump1");
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QT_LOGGING_RULES", "*.debug=false");
    program.setProcessEnvironment(environment);

    ProgramRun run;
    const auto start = Clock::now();
    program.start();
    if (program.waitForStarted(10000)) {
        int s = -1;
        while (s < 0 && msSince(start) < 60000 && program.state() == QProcess::Running) {
            s = connectTo(port);
            if (s < 0)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        if (s >= 0) {
            run.listeningMs = msSince(start);
            const timeval wait{10, 0};
            setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            char request[12];
            run.ok = ::recv(s, request, sizeof request, MSG_WAITALL) == sizeof request;
            run.firstRequestMs = msSince(start);
            run.rssKiB = statusKiB(program.processId(), "VmRSS:");
            run.peakKiB = statusKiB(program.processId(), "VmHWM:");
            ::close(s);
        }
    }
    program.terminate();
    program.waitForFinished(10000);
    return run;
}

template <class T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? T() : values[values.size() / 2];
}

struct Medians {
    int points = 0;
    int frameLen = 0;
    int requests = 0;
    double listeningMs = 0;
    double firstRequestMs = 0;
    double fastestListeningMs = 0;
    double rssMiB = 0;
    double peakMiB = 0;
    double loadMs = 0;       // in-process loadConfiguration
    double keptHeapMiB = 0;  // ... heap it keeps
};

Medians measure(int points, int frameLen, int runs)
{
    QTemporaryDir dir;
    Medians m;
    m.points = points;
    m.frameLen = frameLen;
    std::vector<double> listening, first, rss, peak, load, heap;
    for (int i = 0; i < runs; ++i) {
        const ProgramRun run = runProgram(dir.path(), frameLen, points);
        if (!run.ok) {
            fprintf(stderr, "no request from the program (%d points, frameLen %d)\n", points, frameLen);
            continue;
        }
        listening.push_back(run.listeningMs);
        first.push_back(run.firstRequestMs);
        rss.push_back(run.rssKiB / 1024.0);
        peak.push_back(run.peakKiB / 1024.0);
    }
    const QString section = bench::sectionName("summary");
    for (int i = 0; i < runs; ++i) {
        const LoadRun run = loadOnce(dir.path(), section);
        load.push_back(run.ms);
        heap.push_back(run.keptHeap / 1048576.0);
        m.requests = run.requests;
    }
    SharedSection::remove(section);
    m.listeningMs = median(listening);
    m.fastestListeningMs = listening.empty() ? 0 : *std::min_element(listening.begin(), listening.end());
    m.firstRequestMs = median(first);
    m.rssMiB = median(rss);
    m.peakMiB = median(peak);
    m.loadMs = median(load);
    m.keptHeapMiB = median(heap);
    return m;
}

void printSummary(int runs)
{
    printf("\nregbridge start-up, median of %d runs (cycTime 1 ms; the device connects as soon as the port "
           "listens)\n",
           runs);
    printf("%7s %8s %8s %13s %9s %12s %10s %8s %10s %9s\n", "points", "frameLen", "requests", "listening ms",
           "(fastest)", "1st request", "resident", "peak", "load ms", "heap kept");
    std::vector<Medians> rows;
    for (const auto& [points, frameLen] : std::vector<std::pair<int, int>>{
             {1, 255}, {kPoints, 10}, {kPoints, 255}, {2 * kPoints, 10}, {2 * kPoints, 255}}) {
        const Medians m = measure(points, frameLen, runs);
        printf("%7d %8d %8d %13.1f %9.1f %12.1f %6.1f MiB %4.1f MiB %10.1f %5.2f MiB\n", m.points, m.frameLen,
               m.requests, m.listeningMs, m.fastestListeningMs, m.firstRequestMs, m.rssMiB, m.peakMiB, m.loadMs,
               m.keptHeapMiB);
        fflush(stdout);
        rows.push_back(m);
    }
    const Medians& empty = rows[0];
    printf("\n%-52s %12s  %-26s %s\n", "figure", "measured", "anchor (same run)", "before -> goal");
    for (int i : {1, 2})
        printf("%-52s %9.1f ms  empty map %6.1f ms        %s\n",
               qPrintable(QString("exec to device port listening, 12000, frameLen %1").arg(rows[i].frameLen)),
               rows[i].listeningMs, empty.listeningMs, rows[i].frameLen == 10 ? "1060 ms -> < 100 ms" : "660 ms -> < 100 ms");
    printf("%-52s %8.1f MiB  empty map %6.1f MiB       %s\n", "resident after start-up, 12000 points",
           std::max(rows[1].rssMiB, rows[2].rssMiB), empty.rssMiB, "79.6 MB -> < 30 MB");
    printf("%-52s %8.1f MiB  resident after %6.1f MiB\n", "peak resident during start-up, 12000 points",
           std::max(rows[1].peakMiB, rows[2].peakMiB), std::max(rows[1].rssMiB, rows[2].rssMiB));
    for (int i : {1, 2}) {
        const Medians& single = rows[i];
        const Medians& twice = rows[i + 2];
        printf("%-52s %10.2fx  %-26s %s\n",
               qPrintable(QString("12000 -> 24000, start-up time, frameLen %1").arg(single.frameLen)),
               twice.listeningMs / single.listeningMs,
               qPrintable(QString("above empty map %1x").arg((twice.listeningMs - empty.listeningMs)
                                                                 / (single.listeningMs - empty.listeningMs),
                                                             0, 'f', 2)),
               "3.2-4.1x -> <= 2.2x");
        printf("%-52s %10.2fx  %-26s %s\n",
               qPrintable(QString("12000 -> 24000, load in-process, frameLen %1").arg(single.frameLen)),
               twice.loadMs / single.loadMs,
               qPrintable(QString("%1 -> %2 ms").arg(single.loadMs, 0, 'f', 1).arg(twice.loadMs, 0, 'f', 1)),
               "<= 2.2x");
        printf("%-52s %10.2fx  %-26s %s\n",
               qPrintable(QString("12000 -> 24000, resident memory, frameLen %1").arg(single.frameLen)),
               twice.rssMiB / single.rssMiB,
               qPrintable(QString("above empty map %1x").arg((twice.rssMiB - empty.rssMiB) / (single.rssMiB - empty.rssMiB),
                                                             0, 'f', 2)),
               "<= 2.2x");
        printf("%-52s %10.2fx  %-26s %s\n",
               qPrintable(QString("12000 -> 24000, heap kept, frameLen %1").arg(single.frameLen)),
               twice.keptHeapMiB / single.keptHeapMiB,
               qPrintable(QString("%1 -> %2 MiB").arg(single.keptHeapMiB, 0, 'f', 2).arg(twice.keptHeapMiB, 0, 'f', 2)),
               "<= 2.2x");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 7;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0) {
            runs = std::max(1, std::atoi(argv[i] + 7));
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            --i;
        }
    }
    qInstallMessageHandler(quietDebug);
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary(runs);
    return 0;
}
