#include "base/ThreadPriority.h"

#include <algorithm>

#include <pthread.h>
#include <sched.h>

void RaiseThreadPriority(bool timeCritical)
{
    const int top = sched_get_priority_max(SCHED_FIFO);
    const int bottom = sched_get_priority_min(SCHED_FIFO);
    if (top < 0 || bottom < 0)
        return;
    // Real-time, but below the kernel's interrupt threads (50), which
    // deliver the very data a time-critical worker waits for.
    sched_param param{};
    param.sched_priority = std::clamp(timeCritical ? 40 : 20, bottom, top);
    // Fails with EPERM without the privilege; the normal class serves then.
    (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}
