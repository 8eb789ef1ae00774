#include "link/ModuleExchange.h"

#include <QCoreApplication>
#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>

#include <cstring>

#include "link/serial/async32.h"

namespace {
// Paints, timers, posted messages and the serial hand-overs run during the
// wait; clicks and keys wait until the exchange is over.
constexpr QEventLoop::ProcessEventsFlags kWaitFlags = QEventLoop::ExcludeUserInputEvents;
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
    const ModuleCommand frame = BuildModuleCommand(address, command, type, motor, value);
    Comm32.PurgeIn();
    Comm32.Write(frame.data(), kFrameSize);
    if (!wait)
        return true;
    ServePostedWhileSending();

    const uint32_t start = TickCount();
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);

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
        for (;;) {
            if (ReplyReady)
                break;
            const uint32_t elapsed = TickDiffAbs(TickCount(), start);
            if (elapsed > kReplyTimeoutMs)
                break;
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
    // Input held back during the wait is handed on only once the main loop
    // wakes; without this a click could sit until the next mouse move.
    if (QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher())
        dispatcher->wakeUp();

    const bool result = ReplyReady;
    if (OnIdle)
        OnIdle();
    if (!result && fail)
        throw EBoardNotResponding();
    return result;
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
    QCoreApplication::sendPostedEvents();
}

void TModuleExchange::Comm32RxChar(TCustomComm32* /*Sender*/, int32_t Count)
{
    if (Count < kFrameSize)
        return;  // a reply in pieces is taken at the event that completes it
    uint8_t reply[kFrameSize];
    // A failed read must not pass the previous reply off as this one's.
    if (Comm32.Read(reply, kFrameSize) != kFrameSize)
        return;
    std::memcpy(RxData, reply, sizeof RxData);
    ReplyReady = true;
    if (waitLoop_)
        waitLoop_->quit();
}
