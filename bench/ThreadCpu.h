#pragma once

// CPU time of some of this process's threads: a benchmark that runs a
// simulated module in-process counts the program's own threads without it.

#include <sys/types.h>

#include <vector>

// The threads of this process now, by kernel thread id.
std::vector<pid_t> BenchThreadIds();
// The threads in `after` that are not in `before`.
std::vector<pid_t> BenchNewThreads(const std::vector<pid_t>& before, const std::vector<pid_t>& after);
// CPU time in seconds of one thread of this process; 0 once it has ended.
double BenchThreadCpuSeconds(pid_t tid);
// CPU time in seconds of the calling thread.
double BenchCallingThreadCpuSeconds();
// CPU time in seconds of the whole process but `excluded`: threads that end
// meanwhile (a closed port's monitor) still count.
double BenchCpuSecondsWithout(const std::vector<pid_t>& excluded);
