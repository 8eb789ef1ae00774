#pragma once

// The module's waits on the system: a port's hang-up, and the pipe that
// Python's signal handler writes to. One file per system.

// Whether the port behind `handle` has hung up (the module's end went
// away), looked at without waiting. False for -1.
bool PortHungUp(int handle);

// A pipe for signal.set_wakeup_fd: both ends non-blocking. False where
// none can be made.
bool MakeWakePipe(int& readEnd, int& writeEnd);

// Empties the read end of a pipe from MakeWakePipe.
void DrainWakePipe(int readEnd);
