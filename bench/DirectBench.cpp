// The direct exchange of the command line and Python against the floor
// client, on the same link in the same run, round by round: processor time
// and wall time per status cycle (five exchanges), the processor time while a
// module never answers, and two Python boards in two threads against one.
// Processor time is the calling thread's: the simulated module runs in this
// process too, on threads of its own.

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <ctime>
#include <stdexcept>
#include <string>

#include "bench/Bench.h"
#include "bench/FloorClient.h"
#include "board/Board.h"
#include "monitor/StatusTable.h"
#include "sim/SimModule.h"

namespace {

constexpr int kWarmUpCycles = 20;
constexpr int kCycles = 100;  // per client and round

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct TCost {
    double cpuUs = 0.0;   // per cycle, the calling thread
    double wallUs = 0.0;  // per cycle
};

template <typename Cycle>
TCost Measure(Cycle cycle)
{
    for (int i = 0; i < kWarmUpCycles; ++i)
        cycle();
    const double cpu0 = ThreadCpuSeconds();
    const double wall0 = BenchWallSeconds();
    for (int i = 0; i < kCycles; ++i)
        cycle();
    return {(ThreadCpuSeconds() - cpu0) / kCycles * 1e6, (BenchWallSeconds() - wall0) / kCycles * 1e6};
}

TCost FloorCost(const QString& device)
{
    TFloorClient floor(device);
    const std::vector<std::uint8_t> parameters = StatusCycleParameters();
    return Measure([&] {
        for (std::uint8_t p : parameters)
            floor.Get(p);
    });
}

TCost BoardCost(const QString& device)
{
    TBoard board(TExchangePath::Direct);
    if (!board.Open(device))
        throw std::runtime_error("direct board: cannot open " + device.toStdString());
    return Measure([&] { board.ReadStatus(); });
}

QString PythonModuleDir()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("python"));
}

// Runs `script` in Debian's python3 with the module of this build; its last
// line of output holds numbers separated by blanks.
QList<double> RunPython(const QString& script, const QStringList& args)
{
    QProcess python;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PYTHONPATH"), PythonModuleDir());
    env.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    python.setProcessEnvironment(env);
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    if (!python.waitForFinished(300000) || python.exitCode() != 0)
        throw std::runtime_error("python: " + python.readAllStandardError().toStdString());
    const QList<QByteArray> lines = python.readAllStandardOutput().trimmed().split('\n');
    QList<double> numbers;
    for (const QByteArray& word : lines.last().split(' '))
        numbers << word.toDouble();
    return numbers;
}

const char* kPythonCost = R"(
import sys, time, qrxm
cycles, warm = int(sys.argv[2]), int(sys.argv[3])
with qrxm.Board(sys.argv[1]) as b:
    for _ in range(warm):
        b.status()
    c0, w0 = time.thread_time(), time.perf_counter()
    for _ in range(cycles):
        b.status()
    c, w = time.thread_time() - c0, time.perf_counter() - w0
print(c / cycles * 1e6, w / cycles * 1e6)
)";

// Cycles per second of one board, then of two boards in two threads, each
// on its own simulated module at the wire's pace.
const char* kPythonThreads = R"(
import sys, threading, time, qrxm
seconds = float(sys.argv[1])
sims = [qrxm.Simulator(wire=True), qrxm.Simulator(wire=True)]
def run(path, counts, i, until):
    with qrxm.Board(path) as b:
        b.status()
        n = 0
        while time.perf_counter() < until:
            b.status()
            n += 1
        counts[i] = n
def rate(boards):
    counts = [0] * boards
    until = time.perf_counter() + seconds
    threads = [threading.Thread(target=run, args=(sims[i].path, counts, i, until)) for i in range(boards)]
    for t in threads: t.start()
    for t in threads: t.join()
    return sum(counts) / seconds
one = rate(1)
two = rate(2)
for s in sims: s.close()
print(one, two)
)";

std::vector<TBenchFigure> DirectFigures()
{
    TSimModule sim;
    QString error;
    if (!sim.Start(&error))
        throw std::runtime_error("simulated module: " + error.toStdString());
    sim.SetRecordFrames(false);
    sim.SetWireTiming(true);
    const QString device = sim.DevicePath();

    std::vector<double> cpuRatio, wallRatio, pyCpuRatio, pyWallRatio, floorCpu, boardCpu, pyCpu;
    for (int round = 0; round < BenchRounds(); ++round) {
        const TCost floor = FloorCost(device);
        const TCost board = BoardCost(device);
        const QList<double> py =
            RunPython(QString::fromUtf8(kPythonCost),
                      {device, QString::number(kCycles), QString::number(kWarmUpCycles)});
        const TCost floorAgain = FloorCost(device);
        // The floor is measured on both sides of Python's turn, which runs
        // in another process and may meet other load.
        const double floorCpuUs = (floor.cpuUs + floorAgain.cpuUs) / 2;
        const double floorWallUs = (floor.wallUs + floorAgain.wallUs) / 2;
        floorCpu.push_back(floorCpuUs);
        boardCpu.push_back(board.cpuUs);
        pyCpu.push_back(py.value(0));
        cpuRatio.push_back(board.cpuUs / floor.cpuUs);
        wallRatio.push_back(board.wallUs / floor.wallUs);
        pyCpuRatio.push_back(py.value(0) / floorCpuUs);
        pyWallRatio.push_back(py.value(1) / floorWallUs);
    }

    // A module that never answers: the wait sleeps.
    double waitCpuFraction = 0.0;
    {
        TBoard board(TExchangePath::Direct);
        if (!board.Open(device))
            throw std::runtime_error("direct board: cannot open " + device.toStdString());
        sim.SetSilent(true);
        const double cpu0 = ThreadCpuSeconds();
        const double wall0 = BenchWallSeconds();
        try {
            board.GetParameter(162);
        } catch (const EBoardNotResponding&) {
        }
        waitCpuFraction = (ThreadCpuSeconds() - cpu0) / (BenchWallSeconds() - wall0);
        sim.SetSilent(false);
    }

    std::vector<TBenchFigure> figures;
    BenchSpread(figures, "floor_status_cpu_us", floorCpu);
    BenchSpread(figures, "direct_status_cpu_us", boardCpu);
    BenchSpread(figures, "direct_status_cpu_vs_floor", cpuRatio);
    BenchSpread(figures, "direct_status_wall_vs_floor", wallRatio);
    BenchSpread(figures, "python_status_cpu_us", pyCpu);
    BenchSpread(figures, "python_status_cpu_vs_floor", pyCpuRatio);
    BenchSpread(figures, "python_status_wall_vs_floor", pyWallRatio);
    figures.push_back({"direct_wait_cpu_fraction", waitCpuFraction});

    std::vector<double> threadGain;
    for (int round = 0; round < BenchRounds(); ++round) {
        const QList<double> rates = RunPython(QString::fromUtf8(kPythonThreads), {QStringLiteral("2")});
        threadGain.push_back(rates.value(1) / rates.value(0));
    }
    BenchSpread(figures, "python_two_boards_vs_one", threadGain);
    return figures;
}

const TBenchRegistration registration("direct", 12, &DirectFigures);

}  // namespace
