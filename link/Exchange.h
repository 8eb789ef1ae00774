#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>

#include "link/Frame.h"
#include "base/Failures.h"
#include "base/Messages.h"

// Raised when a wait is called off because the user closed the port or the
// window: the handler it belonged to ends without a message.
class EExchangeCancelled : public ESilentAbort
{
public:
    const char* what() const noexcept override { return "The module command was called off."; }
};

// Raised when the module leaves a request unanswered. The text is the one
// the window shows; the request's command and type byte (the parameter
// number of a parameter command) say which request it was.
class EBoardNotResponding : public std::runtime_error
{
public:
    EBoardNotResponding(uint8_t command = 0, uint8_t type = 0)
        : std::runtime_error(kBoardDoesNotRespond), command_(command), type_(type)
    {
    }
    uint8_t Command() const { return command_; }
    uint8_t Type() const { return type_; }

private:
    uint8_t command_;
    uint8_t type_;
};

// Raised when a wait check (TExchange::WaitCheck) called the wait off: the
// request stays unanswered, its late reply is purged by the next one.
class EWaitInterrupted : public std::runtime_error
{
public:
    EWaitInterrupted()
        : std::runtime_error("The wait for the module's reply was interrupted.")
    {
    }
};

// The request and reply exchange with the module: one frame out, one 9-byte
// reply back. Only nine bytes that name the module and the command sent and
// whose checksum holds count as the reply; anything before it is skipped
// within the same time limit.
//
// Two ways to wait for the reply stand behind this: the window's
// (TModuleExchange: the serial component's monitor reads, the window's
// thread keeps handling input meanwhile) and the direct one of the command
// line and Python (TDirectExchange: the calling thread sleeps in poll() on
// the port itself).
class TExchange
{
public:
    virtual ~TExchange() = default;

    // Returns whether a reply came (always true without waiting); with
    // `fail`, a missing reply raises EBoardNotResponding instead.
    virtual bool ExecuteCommand(uint16_t address, uint8_t command, uint8_t type, uint8_t motor, int32_t value,
                                bool wait, bool fail) = 0;

    // The exchanges the tool makes, with module 1, motor 0, each waiting for
    // its reply and raising EBoardNotResponding without one.
    int32_t GetParameter(uint8_t parameter);                  // the reply's value
    void SetParameter(uint8_t parameter, int32_t value);
    void Execute(uint8_t command, uint8_t type, int32_t value);  // motion and driver stage commands

    // What a wait asks its checks: go on, or end at once as interrupted
    // (EWaitInterrupted), as a lost port, as a pause the caller stopped, or
    // as a closed port (EExchangeCancelled).
    enum class TWaitVerdict { Go, Interrupt, Lost, Stop, Closed };
    // How a pause ended.
    enum class TPauseEnd { Time, Stopped, Interrupted, Lost, Cancelled };

    // Waits `ms` unless a verdict of `check` other than Go, Cancel or a lost
    // device ends it first. When `check` is asked is the path's business:
    // every kWaitCheckMs on the window's, on a wake-up of the interrupt
    // handle or a signal on the direct one.
    virtual TPauseEnd Pause(int ms, const std::function<TWaitVerdict()>& check) = 0;

    // An exchange waits for its reply.
    virtual bool Busy() const = 0;
    // A pause runs.
    virtual bool Pausing() const = 0;
    // Ends the waiting exchange or pause at once, as if no reply had come,
    // but with EExchangeCancelled in place of EBoardNotResponding: the port
    // or the window is going away.
    virtual void Cancel() = 0;
    // Ends the waiting exchange at once as if no reply had come: the device
    // is gone, so none will.
    virtual void EndWaitDeviceLost() = 0;
    // The open port's device has gone away (unplugged, hung up).
    virtual bool DeviceGone() const = 0;

    // While set, asked during a wait for a reply (see Pause for when); a
    // verdict other than Go ends the wait at once: Interrupt raises
    // EWaitInterrupted, Lost ends it as a missing reply (the port is gone).
    static constexpr int kWaitCheckMs = 25;
    std::function<TWaitVerdict()> WaitCheck;

    // Called each time a waiting exchange has ended, successful or not, once
    // Busy() is false again: whoever held something back can go on now.
    std::function<void()> OnIdle;

    bool ReplyReady = false;
    uint8_t RxData[kFrameSize] = {};
    // Exchanges that got their reply in time, for telling how far a
    // sequence of them came.
    uint64_t Answered = 0;
    // Requests handed to the port: whether an exchange that failed sent one.
    uint64_t Written = 0;
    // Received bytes the last request's wait skipped as no reply to it.
    int NoiseSkipped = 0;

    // A reply names no parameter, so a late answer to a request given up
    // (its limit passed, or an interrupt or cancel ended its wait) would pass
    // for the answer to the next request of the same command. Before such a
    // request goes out, the line is drained until that late reply has come
    // or the module can no longer send it: this long after the abandoned
    // request's write, twice the limit, so that a link up to twice as slow
    // as the limit allows is still told apart.
    static constexpr uint32_t kLateReplyBoundMs = 2 * kReplyTimeoutMs;

    // The reply limit, kReplyTimeoutMs unless a caller behind a slower link
    // set its own (the direct path heeds it); the late-reply bound follows.
    void SetReplyLimitMs(uint32_t ms) { replyLimitMs_ = ms; }
    uint32_t ReplyLimitMs() const { return replyLimitMs_; }
    uint32_t LateReplyBoundMs() const { return 2 * replyLimitMs_; }

    // The request given up last, whose reply may still come.
    bool AbandonedPending() const { return abandoned_.pending; }
    // Before the port closes on a way out: waits (within the bound, without
    // asking the wait check) for that late reply, so that a run started next
    // on the same port cannot take it for its own. Only the direct path
    // waits; the window's closes at once.
    virtual void WaitOutAbandoned() {}
    // A new connection: nothing of the old one's requests is waited for.
    virtual void Reset() { abandoned_.pending = false; }
    // A descriptor that turns readable when the wait check has news (a stop
    // signal's pipe), for a path that sleeps until woken; -1 for none. The
    // window's path asks its check every kWaitCheckMs instead.
    virtual void SetInterruptHandle(int /*fd*/) {}

protected:
    // How a reply wait ended, turned into the call's result or exception
    // in the same way on both paths.
    enum class TReplyEnd { Answered, TimeUp, Cancelled, Interrupted, Lost };
    bool Finish(TReplyEnd end, uint8_t command, uint8_t type, bool fail);
    // WaitCheck as a reply wait takes it: only an interrupt or a lost port
    // ends the wait for a reply. Empty without a WaitCheck.
    std::function<TWaitVerdict()> ReplyWaitCheck();

    struct TAbandoned {
        bool pending = false;
        uint8_t address = 0;
        uint8_t command = 0;
        uint32_t sentAt = 0;  // tick count of its write
    };
    // Whether a request of `command` must wait for the abandoned one's late
    // reply first; an abandoned request past the bound is forgotten.
    bool MustDrainBefore(uint8_t command);
    void Abandon(uint8_t address, uint8_t command, uint32_t sentAt) { abandoned_ = {true, address, command, sentAt}; }
    void ForgetAbandoned() { abandoned_.pending = false; }
    TAbandoned abandoned_;
    uint32_t replyLimitMs_ = kReplyTimeoutMs;
};
