/*
 * Ignores the failed-write signals and blocks interrupt, terminate and hang-up, so that one thread
 * takes them through sigwait.
 */
#include "base/ProcessSignals.h"

#include <csignal>

#include <pthread.h>

namespace {

sigset_t StopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

void IgnoreFailedWriteSignals()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

TStopSignalWait::TStopSignalWait()
{
    const sigset_t set = StopSignals();
    // Blocks them in the calling thread only; threads started afterwards inherit this mask.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int TStopSignalWait::Wait()
{
    const sigset_t set = StopSignals();
    int signal = 0;
    sigwait(&set, &signal);
    return signal;
}
