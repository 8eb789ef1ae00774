#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>

#include "link/Frame.h"

class QEventLoop;
class TComm32;
class TCustomComm32;

// Raised when the module leaves a request unanswered.
class EBoardNotResponding : public std::runtime_error
{
public:
    EBoardNotResponding()
        : std::runtime_error("The board does not respond!")
    {
    }
};

// The request and reply exchange with the module: one frame out, one
// 9-byte reply back through the serial component's received-bytes event.
//
// The wait for a reply sleeps in a local event loop instead of polling, and
// runs paints, posted messages and the serial hand-overs but holds user
// input back until the exchange is over, so a click cannot start a second
// exchange that would take this one's reply. Program code that starts one
// anyway while Busy() gets a std::logic_error.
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

    void Comm32RxChar(TCustomComm32* Sender, int32_t Count);

    // An exchange is waiting for its reply.
    bool Busy() const { return waitLoop_ != nullptr || sending_; }

    // Called each time a waiting exchange has ended, successful or not, once
    // Busy() is false again: whoever held something back can go on now.
    std::function<void()> OnIdle;

    TComm32& Comm32;
    bool ReplyReady = false;
    uint8_t RxData[kFrameSize] = {};

private:
    void ServePostedWhileSending();

    QEventLoop* waitLoop_ = nullptr;
    bool sending_ = false;
};
