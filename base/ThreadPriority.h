#pragma once

// Puts the calling thread in the system's real-time class, below the
// threads that deliver device data; `timeCritical` a step higher. Best
// effort: without the privilege the thread keeps its normal class and
// nothing is reported.
void RaiseThreadPriority(bool timeCritical);
