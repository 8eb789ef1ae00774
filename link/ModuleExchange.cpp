#include "link/ModuleExchange.h"

#include <QCoreApplication>
#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>

#include <cstring>
#include <thread>

#include "link/serial/async32.h"
#include "toolkit/TThread.h"

namespace {
// Everything runs during the wait: paints, timers, posted messages, the
// serial hand-overs and the user's clicks and keys.
constexpr QEventLoop::ProcessEventsFlags kWaitFlags = QEventLoop::AllEvents;
}  // namespace

TModuleExchange::TModuleExchange(TComm32& comm)
    : Comm32(comm)
{
    Comm32.OnRxChar = [this](TCustomComm32* sender, int32_t count) { Comm32RxChar(sender, count); };
}

TModuleExchange::~TModuleExchange()
{
    Comm32.OnRxChar = nullptr;
}

bool TModuleExchange::ExecuteCommand(uint16_t address, uint8_t command, uint8_t type, uint8_t motor, int32_t value,
                                     bool wait, bool fail)
{
    // Checked before anything is touched: the waiting exchange keeps its
    // flag, its reply buffer and the receive queue.
    if (Busy())
        throw std::logic_error("A module command was started while another one waits for its reply.");

    ReplyReady = false;
    cancelNow_ = false;
    lostNow_ = false;
    interrupted_ = false;
    const ModuleCommand frame = BuildModuleCommand(address, command, type, motor, value);
    Comm32.PurgeIn();
    rxFinder_.Expect(frame[0], command);
    Comm32.Write(frame.data(), kFrameSize);
    // The limit runs from the write: what is served while the request is
    // out, a slow paint included, is part of it, not added to it.
    const uint32_t start = TickCount();
    if (!wait)
        return true;
    ServePostedWhileSending();

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Only a waiter that asked for it is woken between reply and deadline.
    QTimer checker;
    if (WaitCheck) {
        QObject::connect(&checker, &QTimer::timeout, &loop, [&] {
            switch (WaitCheck()) {
            case TWaitVerdict::Go:
                return;
            case TWaitVerdict::Interrupt:
                interrupted_ = true;
                break;
            case TWaitVerdict::Lost:
                lostNow_ = true;
                break;
            }
            loop.quit();
        });
        checker.start(kWaitCheckMs);
    }

    struct BusyScope {
        QEventLoop*& slot;
        BusyScope(QEventLoop*& s, QEventLoop* loop)
            : slot(s)
        {
            slot = loop;
        }
        ~BusyScope() { slot = nullptr; }
    };
    {
        BusyScope busy(waitLoop_, &loop);
        bool quitting = false;
        bool lastLook = false;
        for (;;) {
            if (ReplyReady || cancelNow_ || interrupted_ || lostNow_)
                break;
            const uint32_t elapsed = TickDiffAbs(TickCount(), start);
            if (elapsed > kReplyTimeoutMs) {
                // A reply that came while a slow handler ran still counts:
                // what is already queued is served once before giving up.
                if (lastLook)
                    break;
                lastLook = true;
                QCoreApplication::processEvents(kWaitFlags);
                continue;
            }
            // Sleeps until the reply handler or the deadline ends the loop;
            // any other wake-up just comes round to the checks again.
            deadline.start(static_cast<int>(kReplyTimeoutMs + 1 - elapsed));
            if (!quitting) {
                // Once the application is quitting no event loop runs any
                // more (exec returns -1 at once); waiting goes on without one
                // rather than spinning through the rest of the time.
                quitting = loop.exec(kWaitFlags) < 0;
            } else {
                QCoreApplication::processEvents(kWaitFlags | QEventLoop::WaitForMoreEvents);
            }
        }
    }
    deadline.stop();
    checker.stop();

    const bool cancelled = cancelNow_;
    const bool interrupted = interrupted_ && !ReplyReady;
    const bool result = ReplyReady && !cancelNow_;
    if (result)
        ++Answered;
    cancelNow_ = false;
    lostNow_ = false;
    interrupted_ = false;
    if (OnIdle)
        OnIdle();
    if (cancelled && fail)
        throw EExchangeCancelled();
    if (interrupted)
        throw EWaitInterrupted();
    if (!result && fail)
        throw EBoardNotResponding(command, type);
    return result;
}

int32_t TModuleExchange::GetParameter(uint8_t parameter)
{
    ExecuteCommand(kModuleAddress, kCmdGetParameter, parameter, kMotor, 0, true, true);
    return ReplyValue(RxData);
}

void TModuleExchange::SetParameter(uint8_t parameter, int32_t value)
{
    ExecuteCommand(kModuleAddress, kCmdSetParameter, parameter, kMotor, value, true, true);
}

void TModuleExchange::Execute(uint8_t command, uint8_t type, int32_t value)
{
    ExecuteCommand(kModuleAddress, command, type, kMotor, value, true, true);
}

void TModuleExchange::Cancel()
{
    EndWait(cancelNow_);
}

void TModuleExchange::EndWaitDeviceLost()
{
    EndWait(lostNow_);
}

void TModuleExchange::EndWait(bool& reason)
{
    // Also while the request is still being sent: the wait then never starts.
    if (!Busy())
        return;
    reason = true;
    if (waitLoop_)
        waitLoop_->quit();
    // The wait may be sleeping outside its loop while the application quits.
    if (QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher())
        dispatcher->wakeUp();
}

void TModuleExchange::ServePostedWhileSending()
{
    // The frame and its reply spend well over a millisecond on the wire.
    // A paint or message already posted would otherwise wait in the queue
    // until the reply's hand-over is posted behind it, and run first: done
    // now, it costs the exchange nothing. Busy() holds meanwhile, so
    // nothing served here starts a second exchange.
    sending_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{sending_};
    // Whatever the write woke on this processor (a driver's worker, a
    // module simulated here) takes the request first: a paint served
    // before it would hold the reply back by as long as it takes.
    std::this_thread::yield();
    QCoreApplication::sendPostedEvents();
}

void TModuleExchange::Comm32RxChar(TCustomComm32* /*Sender*/, int32_t Count)
{
    // Bytes are taken only as far as they complete a candidate: a reply in
    // pieces waits in the port's queue for the event that completes it, and
    // whatever follows a reply stays queued.
    int32_t queued = Count;
    while (queued >= rxFinder_.Wanted()) {
        const int wanted = rxFinder_.Wanted();
        uint8_t bytes[kFrameSize];
        // A failed read must not pass the previous reply off as this one's.
        if (Comm32.Read(bytes, wanted) != wanted)
            return;
        queued -= wanted;
        if (rxFinder_.Add(bytes, wanted)) {
            std::memcpy(RxData, rxFinder_.Reply().data(), sizeof RxData);
            ReplyReady = true;
            // The waiter goes on at once; the monitor is woken once the next
            // request is on the wire, where that costs the exchange nothing.
            if (waitLoop_)
                TThread::ReleaseWorkerLater();
            if (waitLoop_)
                waitLoop_->quit();
            return;
        }
    }
}
