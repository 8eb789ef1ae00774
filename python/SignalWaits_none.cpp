// Where this build knows none of the system's calls: no port opens to hang
// up, and a signal interrupts a wait the system's own way.

#include "python/SignalWaits.h"

bool PortHungUp(int)
{
    return false;
}

bool MakeWakePipe(int&, int&)
{
    return false;
}

void DrainWakePipe(int)
{
}
