// Start-up figures, each against a yardstick started the same way in the
// same round: a sub-command (export, which needs no module) against a Qt
// Core program that creates its application object and ends, and the
// window's first drawing against a plain Qt window of the same size. Times
// run from just before the program is started. QRXM_BENCH_TOOL names
// another build of the tool to measure.

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/Bench.h"
#include "config/Config.h"

extern char** environ;

namespace {

constexpr int kRunsPerRound = 5;  // each program this often a round, taking turns

double MonotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

std::string Beside(const char* name)
{
    return QCoreApplication::applicationDirPath().toStdString() + "/" + name;
}

// The tool beside the benchmark, or another build of it (QRXM_BENCH_TOOL),
// for figures before and after a change.
std::string Tool()
{
    const QByteArray other = qgetenv("QRXM_BENCH_TOOL");
    return other.isEmpty() ? Beside("qrxm-db718") : other.toStdString();
}

struct TRun {
    double endMs = 0;   // when the program ended
    double cpuMs = 0;   // the CPU time it took, user and system
    std::string out;    // what it printed
};

// Starts `args` with `extraEnv` added, waits for its end; throws unless it
// ends with status 0.
TRun Run(const std::vector<std::string>& args, double& startMs, const std::vector<std::string>& extraEnv = {})
{
    std::vector<std::string> envText(extraEnv);
    for (char** e = environ; *e; ++e)
        envText.emplace_back(*e);
    std::vector<char*> env;
    for (std::string& e : envText)
        env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> argText(args);
    std::vector<char*> argv;
    for (std::string& a : argText)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    startMs = MonotonicMs();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(spawned));
    }
    TRun run;
    char buf[256];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            run.out.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.endMs = MonotonicMs();
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args[0] + " " + (args.size() > 1 ? args[1] : "") + " failed");
    return run;
}

double StartToEndMs(const std::vector<std::string>& args)
{
    double start = 0;
    const TRun run = Run(args, start);
    return run.endMs - start;
}

struct TFirstPaint {
    double ms = 0;
    double cpuMs = 0;  // until the program ended, right after the first drawing
    int width = 0;
    int height = 0;
};

TFirstPaint FirstPaint(const std::vector<std::string>& args)
{
    double start = 0;
    const TRun run = Run(args, start, {"QRXM_REPORT_FIRST_PAINT=1"});
    long long ns = 0;
    TFirstPaint paint;
    if (std::sscanf(run.out.c_str(), "first-paint %lld %d %d", &ns, &paint.width, &paint.height) != 3)
        throw std::runtime_error(args[0] + " reported no first drawing");
    paint.ms = static_cast<double>(ns) / 1e6 - start;
    paint.cpuMs = run.cpuMs;
    return paint;
}

double MedianOf(std::vector<double> samples)
{
    return BenchMedian(samples);
}

// One figure of a run of ours and of its yardstick's: a time in ms.
struct TPair {
    double yardstick = 0;
    double ours = 0;
};

// Takes turns, kRunsPerRound times each a round, between the yardstick and
// ours, so that both meet the same machine; `measure` runs each once. Each
// round's medians and their ratio are spread over the rounds as NAMES
// (yardstick, ours, ratio).
void Interleaved(std::vector<TBenchFigure>& figures, const std::function<TPair()>& measure,
                 const char* yardstickName, const char* oursName, const char* ratioName)
{
    std::vector<double> yardsticks, ours, ratios;
    for (int round = 0; round < BenchRounds(); ++round) {
        std::vector<double> y, o;
        for (int i = 0; i < kRunsPerRound; ++i) {
            const TPair pair = measure();
            y.push_back(pair.yardstick);
            o.push_back(pair.ours);
        }
        yardsticks.push_back(MedianOf(y));
        ours.push_back(MedianOf(o));
        ratios.push_back(ours.back() / yardsticks.back());
    }
    BenchSpread(figures, yardstickName, yardsticks);
    BenchSpread(figures, oursName, ours);
    BenchSpread(figures, ratioName, ratios);
}

std::vector<TBenchFigure> StartupFigures()
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("bench.953"));
    TConfig().Save(config);
    const std::vector<std::string> coreArgs{Beside("qrxm-bench-corestart")};
    const std::vector<std::string> exportArgs{Tool(), "export", config.toStdString(),
                                              dir.filePath(QStringLiteral("bench.c")).toStdString()};
    std::vector<TBenchFigure> figures;
    Interleaved(figures, [&] { return TPair{StartToEndMs(coreArgs), StartToEndMs(exportArgs)}; },
                "start_core_ms", "start_export_ms", "start_export_vs_core");
    return figures;
}

std::vector<TBenchFigure> FirstPaintFigures()
{
    const std::vector<std::string> windowArgs{Tool()};
    // The tool's window size, for the plain window's.
    const TFirstPaint size = FirstPaint(windowArgs);
    const std::vector<std::string> plainArgs{Beside("qrxm-bench-plainwindow"), std::to_string(size.width),
                                             std::to_string(size.height)};
    // Wall time is what the user waits; CPU time, less moved by a busy
    // machine, tells where a change went.
    std::vector<TBenchFigure> figures;
    std::vector<TPair> cpu;
    Interleaved(figures,
                [&] {
                    const TFirstPaint p = FirstPaint(plainArgs);
                    const TFirstPaint w = FirstPaint(windowArgs);
                    cpu.push_back({p.cpuMs, w.cpuMs});
                    return TPair{p.ms, w.ms};
                },
                "first_paint_plain_ms", "first_paint_ms", "first_paint_vs_plain");
    std::size_t next = 0;
    Interleaved(figures, [&] { return cpu.at(next++); }, "first_paint_plain_cpu_ms", "first_paint_cpu_ms",
                "first_paint_cpu_vs_plain");
    return figures;
}

const TBenchRegistration startup("startup", 40, &StartupFigures);
const TBenchRegistration firstPaint("firstpaint", 41, &FirstPaintFigures);

}  // namespace
