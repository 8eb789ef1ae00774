#include "link/ModuleExchange.h"

#include <QCoreApplication>
#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "link/serial/async32.h"
#include "base/TThread.h"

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

bool TModuleExchange::DeviceGone() const
{
    return Comm32.DeviceGone() || !Comm32.MonitorRunning();
}

TModuleExchange::TLoopEnd TModuleExchange::WaitInLoop(const TLoopWait& wait)
{
    // A pause runs a loop of its own, which a quitting application ends. A
    // reply wait serves events pass by pass instead: a reply that ends it
    // is seen as its pass returns, without waking the loop once more to
    // leave it.
    std::optional<QEventLoop> loop;
    if (wait.endWhenQuitting)
        loop.emplace();

    // Its flags were cleared when the last wait ended; a cancel that came
    // while the request was sent is kept.
    TWaiter& waiter = *wait.waiter;
    // One timer per waiter for all its waits, made once: it wakes the wait
    // at its limit or at its next check, whichever comes first.
    if (!waiter.timer) {
        waiter.timer = std::make_unique<QTimer>();
        waiter.timer->setSingleShot(true);
        waiter.timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(waiter.timer.get(), &QTimer::timeout, [&waiter] {
            if (waiter.loop)
                waiter.loop->quit();
        });
    }
    struct BusyScope {
        TWaiter& waiter;
        BusyScope(TWaiter& w, QEventLoop* loop)
            : waiter(w)
        {
            waiter.waiting = true;
            waiter.loop = loop;
        }
        ~BusyScope()
        {
            waiter.timer->stop();
            waiter.waiting = false;
            waiter.loop = nullptr;
        }
    } busy(waiter, loop ? &*loop : nullptr);

    // Only a waiter that asked for it is checked between its start and the
    // limit, every kWaitCheckMs from the moment it starts waiting.
    TWaitVerdict verdict = TWaitVerdict::Go;
    const uint32_t checkStart = TickCount();
    uint32_t nextCheckMs = kWaitCheckMs;  // after checkStart
    TLoopEnd end = TLoopEnd::TimeUp;
    bool lastLook = false;
    for (;;) {
        if (wait.done && wait.done()) {
            end = TLoopEnd::Done;
            break;
        }
        if (waiter.cancel) {
            end = TLoopEnd::Cancelled;
            break;
        }
        if (waiter.lost || verdict == TWaitVerdict::Lost) {
            end = TLoopEnd::Lost;
            break;
        }
        if (verdict != TWaitVerdict::Go) {
            end = verdict == TWaitVerdict::Interrupt ? TLoopEnd::Interrupted
                  : verdict == TWaitVerdict::Stop    ? TLoopEnd::Stopped
                                                     : TLoopEnd::Closed;
            break;
        }
        const uint32_t now = TickCount();
        if (wait.check) {
            const uint32_t sinceStart = TickDiffAbs(now, checkStart);
            if (sinceStart >= nextCheckMs) {
                nextCheckMs = sinceStart + kWaitCheckMs;
                verdict = wait.check();
                continue;
            }
        }
        const uint32_t elapsed = TickDiffAbs(now, wait.start);
        if (elapsed >= wait.limitMs) {
            // A reply that came while a slow handler ran still counts:
            // what is already queued is served once before giving up.
            if (!wait.lastLook || lastLook)
                break;
            lastLook = true;
            QCoreApplication::processEvents(kWaitFlags);
            continue;
        }
        // Sleeps until a handler, the limit or the next check ends the
        // wait; any other wake-up just comes round to the checks again.
        if (!waiter.timer->isActive()) {
            uint32_t sleepMs = wait.limitMs - elapsed;
            if (wait.check)
                sleepMs = std::min(sleepMs, nextCheckMs - TickDiffAbs(now, checkStart));
            waiter.timer->start(static_cast<int>(sleepMs));
        }
        if (loop) {
            // Once the application is quitting no event loop runs any more
            // (exec returns -1 at once).
            if (loop->exec(kWaitFlags) < 0)
                break;
        } else if (TThread::PendingHandOvers() > 0) {
            // The reply may be in it: served with what was posted before
            // it, in order, by a pass that does not go to sleep afterwards
            // as a loop would, without a further wake-up.
            QCoreApplication::sendPostedEvents();
        } else {
            QCoreApplication::processEvents(kWaitFlags | QEventLoop::WaitForMoreEvents);
        }
    }
    return end;
}

bool TModuleExchange::ExecuteCommand(uint16_t address, uint8_t command, uint8_t type, uint8_t motor, int32_t value,
                                     bool wait, bool fail)
{
    // Checked before anything is touched: the waiting exchange keeps its
    // flag, its reply buffer and the receive queue.
    if (Busy())
        throw std::logic_error("A module command was started while another one waits for its reply.");

    ReplyReady = false;
    NoiseSkipped = 0;
    const ModuleCommand frame = BuildModuleCommand(address, command, type, motor, value);
    const std::function<TWaitVerdict()> check = ReplyWaitCheck();

    if (MustDrainBefore(command)) {
        // Nothing is sent while the abandoned request's reply may still
        // come; the finder still looks for it.
        TLoopWait drain;
        drain.waiter = &reply_;
        drain.start = abandoned_.sentAt;
        drain.limitMs = kLateReplyBoundMs;
        drain.done = [this] { return !abandoned_.pending; };
        drain.check = check;
        draining_ = true;
        const TLoopEnd drained = WaitInLoop(drain);
        draining_ = false;
        const bool cancelled = reply_.cancel;
        reply_.cancel = false;
        reply_.lost = false;
        ReplyReady = false;
        if (drained == TLoopEnd::Done || drained == TLoopEnd::TimeUp)
            ForgetAbandoned();
        else
            return Finish(cancelled                             ? TReplyEnd::Cancelled
                          : drained == TLoopEnd::Interrupted   ? TReplyEnd::Interrupted
                                                               : TReplyEnd::Lost,
                          command, type, fail);
    }

    Comm32.PurgeIn();
    rxFinder_.Expect(frame[0], command);
    Comm32.Write(frame.data(), kFrameSize);
    ++Written;
    // The limit runs from the write: what is served while the request is
    // out, a slow paint included, is part of it, not added to it.
    const uint32_t start = TickCount();
    if (!wait) {
        Abandon(frame[0], command, start);
        return true;
    }
    ServePostedWhileSending();

    TLoopWait replyWait;
    replyWait.waiter = &reply_;
    replyWait.start = start;
    replyWait.limitMs = kReplyTimeoutMs + 1;  // gives up once more than the limit has passed
    replyWait.done = [this] { return ReplyReady; };
    replyWait.check = check;
    replyWait.lastLook = true;
    const TLoopEnd loopEnd = WaitInLoop(replyWait);

    // A cancel wins over a reply that raced it; a reply over an interrupt.
    TReplyEnd end = TReplyEnd::TimeUp;
    if (reply_.cancel)
        end = TReplyEnd::Cancelled;
    else if (ReplyReady)
        end = TReplyEnd::Answered;
    else if (loopEnd == TLoopEnd::Interrupted)
        end = TReplyEnd::Interrupted;
    else if (loopEnd == TLoopEnd::Lost)
        end = TReplyEnd::Lost;
    reply_.cancel = false;
    reply_.lost = false;
    if (end == TReplyEnd::TimeUp || end == TReplyEnd::Interrupted || end == TReplyEnd::Cancelled)
        Abandon(frame[0], command, start);
    NoiseSkipped = rxFinder_.Skipped();
    return Finish(end, command, type, fail);
}

TExchange::TPauseEnd TModuleExchange::Pause(int ms, const std::function<TWaitVerdict()>& check)
{
    TLoopWait pause;
    pause.waiter = &pause_;
    pause.start = TickCount();
    pause.limitMs = static_cast<uint32_t>(std::max(ms, 0));
    pause.check = check;
    // A quitting application runs no loop any more: the pause ends at once.
    pause.endWhenQuitting = true;
    const TLoopEnd end = WaitInLoop(pause);
    pause_.cancel = false;
    pause_.lost = false;
    switch (end) {
    case TLoopEnd::Done:
    case TLoopEnd::TimeUp:
        return TPauseEnd::Time;
    case TLoopEnd::Stopped:
        return TPauseEnd::Stopped;
    case TLoopEnd::Interrupted:
        return TPauseEnd::Interrupted;
    case TLoopEnd::Lost:
        return TPauseEnd::Lost;
    case TLoopEnd::Cancelled:
    case TLoopEnd::Closed:
        break;
    }
    return TPauseEnd::Cancelled;
}

void TModuleExchange::Cancel()
{
    EndWait(reply_, &TWaiter::cancel);
    EndWait(pause_, &TWaiter::cancel);
}

void TModuleExchange::EndWaitDeviceLost()
{
    EndWait(reply_, &TWaiter::lost);
    EndWait(pause_, &TWaiter::lost);
}

void TModuleExchange::EndWait(TWaiter& waiter, bool TWaiter::*reason)
{
    // Also while the request is still being sent: its wait then ends at once.
    if (!waiter.waiting && !(&waiter == &reply_ && sending_))
        return;
    waiter.*reason = true;
    if (waiter.loop)
        waiter.loop->quit();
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
            // Outside a request's own wait, a reply to the request given up
            // is its late one: the next request need not wait for it.
            if ((draining_ || (!reply_.waiting && !sending_)) && rxFinder_.Reply()[3] == abandoned_.command)
                ForgetAbandoned();
            if (draining_)
                return;  // the drain sees it as this pass returns
            ReplyReady = true;
            // The waiter sees it as this pass returns; the monitor is woken
            // once the next request is on the wire, where that costs the
            // exchange nothing.
            if (reply_.waiting)
                TThread::ReleaseWorkerLater();
            return;
        }
    }
}
