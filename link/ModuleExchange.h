#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>

#include "link/Frame.h"
#include "toolkit/Failures.h"

class QEventLoop;
class TComm32;
class TCustomComm32;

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
        : std::runtime_error("The board does not respond!"), command_(command), type_(type)
    {
    }
    uint8_t Command() const { return command_; }
    uint8_t Type() const { return type_; }

private:
    uint8_t command_;
    uint8_t type_;
};

// Raised when a wait check (TModuleExchange::WaitCheck) called the wait off:
// the request stays unanswered, its late reply is purged by the next one.
class EWaitInterrupted : public std::runtime_error
{
public:
    EWaitInterrupted()
        : std::runtime_error("The wait for the module's reply was interrupted.")
    {
    }
};

// The request and reply exchange with the module: one frame out, one
// 9-byte reply back through the serial component's received-bytes event.
// Only nine bytes that name the module and the command sent and whose
// checksum holds count as the reply; anything before it is skipped within
// the same time limit.
//
// The wait for a reply sleeps in a local event loop instead of polling and
// handles every event meanwhile, user input included. Handlers that talk to
// the module are kept apart one level up (TBoardActions); program code that
// starts an exchange anyway while Busy() gets a std::logic_error.
class TModuleExchange
{
public:
    // Attaches Comm32RxChar to the component's OnRxChar; the destructor
    // detaches it again.
    explicit TModuleExchange(TComm32& comm);
    ~TModuleExchange();
    TModuleExchange(const TModuleExchange&) = delete;
    TModuleExchange& operator=(const TModuleExchange&) = delete;

    // Returns whether a reply came (always true without waiting); with
    // `fail`, a missing reply raises EBoardNotResponding instead.
    bool ExecuteCommand(uint16_t address, uint8_t command, uint8_t type, uint8_t motor, int32_t value, bool wait,
                        bool fail);

    // The exchanges the tool makes, with module 1, motor 0, each waiting for
    // its reply and raising EBoardNotResponding without one.
    int32_t GetParameter(uint8_t parameter);                  // the reply's value
    void SetParameter(uint8_t parameter, int32_t value);
    void Execute(uint8_t command, uint8_t type, int32_t value);  // motion and driver stage commands

    void Comm32RxChar(TCustomComm32* Sender, int32_t Count);

    // An exchange is waiting for its reply.
    bool Busy() const { return waitLoop_ != nullptr || sending_; }

    // Ends the waiting exchange at once, as if no reply had come, but with
    // EExchangeCancelled in place of EBoardNotResponding: the port or the
    // window is going away.
    void Cancel();
    // Ends the waiting exchange at once as if no reply had come: the device
    // is gone, so none will.
    void EndWaitDeviceLost();

    // While set, called every kWaitCheckMs during a wait for a reply; a
    // verdict other than Go ends the wait at once: Interrupt raises
    // EWaitInterrupted, Lost ends it as a missing reply (the port is gone).
    enum class TWaitVerdict { Go, Interrupt, Lost };
    static constexpr int kWaitCheckMs = 25;
    std::function<TWaitVerdict()> WaitCheck;

    // Called each time a waiting exchange has ended, successful or not, once
    // Busy() is false again: whoever held something back can go on now.
    std::function<void()> OnIdle;

    TComm32& Comm32;
    bool ReplyReady = false;
    uint8_t RxData[kFrameSize] = {};
    // Exchanges that got their reply in time, for telling how far a
    // sequence of them came.
    uint64_t Answered = 0;

private:
    void ServePostedWhileSending();
    void EndWait(bool& reason);

    QEventLoop* waitLoop_ = nullptr;
    // Received bytes that might still start the reply to the last request;
    // emptied with the port's receive queue.
    TReplyFinder rxFinder_;
    bool cancelNow_ = false;
    bool lostNow_ = false;
    bool interrupted_ = false;
    bool sending_ = false;
};
