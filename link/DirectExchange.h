#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "link/Exchange.h"

class TComm32;

// The exchange of the front ends without a window (the command line, Python):
// on the calling thread, with no monitor thread and no event loop. It purges,
// writes the frame and sleeps on the port until the reply is read whole,
// the limit passes, or a wake-up ends the wait: Cancel (from any thread, a
// signal handler included), a hang-up of the port, or the interrupt handle,
// which asks WaitCheck. One file per system (DirectExchange_posix.cpp;
// DirectExchange_none.cpp, where no port opens, ends every exchange as one
// with a lost port).
//
// The serial component opens and configures the port (opened without its
// monitor, TCustomComm32::SetSimple); this reads and writes its descriptor.
// One thread at a time may use it; Cancel and EndWaitDeviceLost may come
// from any.
class TDirectExchange final : public TExchange
{
public:
    explicit TDirectExchange(TComm32& comm);
    ~TDirectExchange() override;
    TDirectExchange(const TDirectExchange&) = delete;
    TDirectExchange& operator=(const TDirectExchange&) = delete;

    bool ExecuteCommand(uint16_t address, uint8_t command, uint8_t type, uint8_t motor, int32_t value, bool wait,
                        bool fail) override;
    // Sleeps on the wake-ups; `check` is asked when the interrupt handle
    // wakes the pause or a signal interrupts it, so a pause costs no
    // processor time.
    TPauseEnd Pause(int ms, const std::function<TWaitVerdict()>& check) override;

    bool Busy() const override { return busy_.load(); }
    bool Pausing() const override { return pausing_.load(); }
    void Cancel() override;
    void EndWaitDeviceLost() override;
    bool DeviceGone() const override { return gone_.load(); }

    // A signal that interrupts the wait (EINTR) asks the check too.
    void SetInterruptHandle(int fd) override { interruptFd_ = fd; }
    // A new connection: the old one's hang-up is forgotten.
    void Reset() override
    {
        TExchange::Reset();
        gone_ = false;
    }
    void WaitOutAbandoned() override;

private:
    enum class TWake { Reply, Deadline, Cancelled, Lost, Interrupted, Stopped, Closed };
    // Polls until the reply is complete (`reading`), `limitMs` after `start`,
    // or a wake-up ends it.
    TWake Wait(uint32_t start, uint32_t limitMs, bool reading, const std::function<TWaitVerdict()>& check);
    // Reads what the port holds; true once the reply is complete.
    bool ReadAvailable(int fd);
    bool WriteFrame(int fd, const uint8_t* frame, uint32_t start);
    // Reads until the abandoned request's late reply or the bound.
    TWake DrainLateReply(const std::function<TWaitVerdict()>& check);
    void Wake(int reason);
    void DrainWake();

    TComm32& comm_;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int interruptFd_ = -1;
    std::atomic<bool> busy_{false};
    std::atomic<bool> pausing_{false};
    std::atomic<bool> gone_{false};
    std::atomic<int> endRequest_{0};  // a TWake of Cancel or EndWaitDeviceLost, 0 for none
    TReplyFinder finder_;
};
