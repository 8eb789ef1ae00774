// No signals known to this build: writes fail as the system lets them, and
// there is no stop to wait for.

#include "base/ProcessSignals.h"

void IgnoreFailedWriteSignals()
{
}

TStopSignalWait::TStopSignalWait() = default;

int TStopSignalWait::Wait()
{
    return 0;
}
