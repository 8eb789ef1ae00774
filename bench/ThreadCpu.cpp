/*
 * Lists this process's threads from /proc/self/task and finds the ones that appeared between two
 * such lists. It also reads CPU time for one thread, for the calling thread, or for the whole
 * process minus chosen threads. A benchmark can take a thread list before and after starting a
 * helper, then subtract the new threads' CPU from the process total.
 */
#include "bench/ThreadCpu.h"

#include <QDir>

#include <algorithm>
#include <ctime>

#include "bench/Bench.h"

std::vector<pid_t> BenchThreadIds()
{
    std::vector<pid_t> ids;
    const QStringList names = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool ok = false;
        const int id = name.toInt(&ok);
        if (ok)
            ids.push_back(static_cast<pid_t>(id));
    }
    // Sorted because BenchNewThreads uses set_difference, which needs both inputs in ascending
    // order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<pid_t> BenchNewThreads(const std::vector<pid_t>& before, const std::vector<pid_t>& after)
{
    std::vector<pid_t> added;
    // Example: before {10, 12} and after {10, 12, 15} give {15}. A thread in before that has ended
    // does not show up.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    return added;
}

double BenchThreadCpuSeconds(pid_t tid)
{
    // The kernel's clock id of one thread's scheduler time (what
    // pthread_getcpuclockid gives, but from a thread id): nanoseconds, not
    // the clock ticks /proc/self/task/*/stat counts in.
    const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u);
    timespec ts{};
    // The clock of a thread that has already ended cannot be read, so the result is 0.
    // BenchCpuSecondsWithout then subtracts nothing for it.
    if (clock_gettime(clock, &ts) != 0)
        return 0.0;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double BenchCallingThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double BenchCpuSecondsWithout(const std::vector<pid_t>& excluded)
{
    double cpu = BenchProcessCpuSeconds();
    for (pid_t tid : excluded)
        cpu -= BenchThreadCpuSeconds(tid);
    return cpu;
}
