#pragma once

// Private interface between the serial component and the operating system.
// One backend file per system implements it; the component's logic does not
// know which one it runs on.

#include <QString>

#include <cstdint>
#include <memory>

#include "link/serial/async32.h"

namespace C32Os {

// The code of the last failing operation on this thread; 0 clears it.
void SetLastError(int code);
int GetLastError();
// The code for "the device is held by someone else".
int BusyError();

// An event with manual reset: once set it stays set, and every wait on it
// returns at once.
class TSignal
{
public:
    TSignal();
    ~TSignal();
    TSignal(const TSignal&) = delete;
    TSignal& operator=(const TSignal&) = delete;

    bool Valid() const;
    void Set();
    C32::THandle NativeHandle() const { return FHandle; }

private:
    C32::THandle FHandle = C32::kInvalidHandle;     // waited on
    C32::THandle FSetHandle = C32::kInvalidHandle;  // written to; the same where one handle does both
};

enum class TWaitResult {
    Events,      // status holds the event bits of the mask that occurred
    Closed,      // the close signal was set
    Failed,      // the wait itself failed
    DeviceLost,  // the device went away (hang-up); no further events
};

enum class TWriteResult {
    Done,     // all bytes taken at once
    Pending,  // taken; the rest goes out in the background
    Failed,
};

// One sample of the line counters and modem lines, for turning two
// successive samples into event bits.
struct TLineSample
{
    bool haveCounts = false;  // the counters below are valid
    std::uint32_t cts = 0, dsr = 0, rng = 0, dcd = 0;
    std::uint32_t brk = 0, frame = 0, overrun = 0, parity = 0, bufOverrun = 0;
    bool haveModem = false;  // modem holds the C32::kMs* bits
    std::uint32_t modem = 0;
};

// Event bits between two samples; line-error flags are or-ed into errors.
std::uint32_t LineEvents(const TLineSample& before, const TLineSample& after, std::uint32_t& errors);

// One open device. Every member may be called from the user-interface
// thread while the monitor thread sits in WaitCommEvent; the device
// serialises what the two share.
class TCommDevice
{
public:
    // Opens name for exclusive use; nullptr and the last error on failure.
    static std::unique_ptr<TCommDevice> Open(const QString& name);

    virtual ~TCommDevice() = default;

    virtual C32::THandle NativeHandle() const = 0;
    virtual bool GetCommConfig(TCommConfig& config) = 0;
    virtual bool SetupComm(std::int32_t readSize, std::int32_t writeSize) = 0;
    virtual bool GetCommTimeouts(TCommTimeouts& timeouts) = 0;
    virtual bool SetCommTimeouts(const TCommTimeouts& timeouts) = 0;
    virtual bool GetCommState(TDCB& dcb) = 0;
    virtual bool SetCommState(const TDCB& dcb) = 0;
    virtual bool SetCommMask(std::uint32_t mask) = 0;
    // Takes the error flags gathered since the last call; either pointer may be null.
    virtual bool ClearCommError(std::uint32_t* errors, TComStat* stat) = 0;
    // The same, but the queue lengths are only what the component holds
    // itself (received bytes the monitor has taken in, a write's rest),
    // without asking the driver: enough for an event about bytes just
    // received, as whatever is still in the driver brings its own event.
    virtual bool ClearCommErrorHeld(std::uint32_t* errors, TComStat* stat) = 0;
    virtual bool PurgeComm(std::uint32_t flags) = 0;
    virtual bool EscapeCommFunction(std::uint32_t code) = 0;
    virtual bool GetCommModemStatus(std::uint32_t& status) = 0;

    // Moves exactly count received bytes into buf, or nothing (false).
    virtual bool ReadQueued(void* buf, std::int32_t count) = 0;
    virtual TWriteResult Write(const void* buf, std::int32_t count, std::int32_t& written) = 0;
    // Whether the write that returned Pending is still going (not done,
    // not failed, not purged). Never waits.
    virtual bool WriteRunning() = 0;

    // Waits without a time limit for events of the mask, the close signal
    // or the device's end. Called by the monitor thread only.
    virtual TWaitResult WaitCommEvent(const TSignal& close, std::uint32_t& status) = 0;
};

}  // namespace C32Os
