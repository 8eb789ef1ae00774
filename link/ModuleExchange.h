#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "link/Exchange.h"

class QEventLoop;
class QTimer;
class TComm32;
class TCustomComm32;

// The window's exchange: the reply comes through the serial component's
// received-bytes event, handed over from its monitor thread.
//
// The wait for a reply sleeps in a local event loop instead of polling and
// handles every event meanwhile, user input included. Handlers that talk to
// the module are kept apart one level up (TBoardActions); program code that
// starts an exchange anyway while Busy() gets a std::logic_error.
class TModuleExchange final : public TExchange
{
public:
    // Attaches Comm32RxChar to the component's OnRxChar; the destructor
    // detaches it again.
    explicit TModuleExchange(TComm32& comm);
    ~TModuleExchange() override;
    TModuleExchange(const TModuleExchange&) = delete;
    TModuleExchange& operator=(const TModuleExchange&) = delete;

    bool ExecuteCommand(uint16_t address, uint8_t command, uint8_t type, uint8_t motor, int32_t value, bool wait,
                        bool fail) override;
    // Sleeps in the event loop, as a reply wait does; `check` is asked every
    // kWaitCheckMs.
    TPauseEnd Pause(int ms, const std::function<TWaitVerdict()>& check) override;

    void Comm32RxChar(TCustomComm32* Sender, int32_t Count);

    bool Busy() const override { return reply_.waiting || sending_; }
    bool Pausing() const override { return pause_.waiting; }
    void Cancel() override;
    void EndWaitDeviceLost() override;
    // The monitor has ended by itself or reported the device gone.
    bool DeviceGone() const override;

    TComm32& Comm32;

private:
    // How a wait in the event loop ended.
    enum class TLoopEnd { Done, TimeUp, Cancelled, Lost, Interrupted, Stopped, Closed };
    // One waiter's own loop and reasons to end: a reply wait may run inside
    // a pause's loop, so each keeps its own.
    struct TWaiter {
        bool waiting = false;
        QEventLoop* loop = nullptr;  // a pause's own loop, while it runs
        bool cancel = false;
        bool lost = false;
        std::unique_ptr<QTimer> timer;  // wakes its waits; made at the first
    };
    struct TLoopWait {
        TWaiter* waiter = nullptr;
        uint32_t start = 0;      // tick count the limit runs from
        uint32_t limitMs = 0;    // ends once this many ms have passed
        std::function<bool()> done;
        std::function<TWaitVerdict()> check;  // asked every kWaitCheckMs
        bool lastLook = false;   // serve what is queued once more at the limit
        bool endWhenQuitting = false;  // a pause: runs a loop of its own
    };
    // The one wait of the window's thread: a local event loop serving
    // everything, ended by `done`, the limit, a verdict, Cancel or a lost
    // device.
    TLoopEnd WaitInLoop(const TLoopWait& wait);

    void ServePostedWhileSending();
    void EndWait(TWaiter& waiter, bool TWaiter::*reason);

    TWaiter reply_;
    TWaiter pause_;
    // Received bytes that might still start the reply to the last request;
    // emptied with the port's receive queue.
    TReplyFinder rxFinder_;
    bool sending_ = false;
    bool draining_ = false;  // waiting out the late reply to a request given up
};
