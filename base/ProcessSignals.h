#pragma once

// The process-wide signals outside the command line's stop handling
// (cli/StopSignals).

// A write to a pipe whose reader left, or past the file size limit, fails
// where it is made and is reported there, instead of ending the process
// with the motor turning.
void IgnoreFailedWriteSignals();

// Holds the stop signals (interrupt, terminate, hang-up) back from every
// thread started after it, so that Wait alone receives them and the
// program ends its own way. Made before any thread starts.
class TStopSignalWait
{
public:
    TStopSignalWait();
    TStopSignalWait(const TStopSignalWait&) = delete;
    TStopSignalWait& operator=(const TStopSignalWait&) = delete;

    // Blocks until a stop signal comes; gives its number, or 0 where the
    // system has none to wait for.
    int Wait();
};
