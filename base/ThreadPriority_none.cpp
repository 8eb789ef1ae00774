#include "base/ThreadPriority.h"

// No real-time class known here: the thread keeps the normal one, as it
// does without the privilege elsewhere.
void RaiseThreadPriority(bool)
{
}
