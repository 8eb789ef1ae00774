#pragma once

// Helpers for tests that watch the window talk to the simulated module while
// its event loop runs: counting poll cycles in the received frames, acting at
// a chosen point of an exchange, and counting the poll messages delivered.

#include <QEvent>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

#include "board/Board.h"
#include "monitor/StatusTable.h"
#include "app/BoardActions.h"
#include "link/ModuleExchange.h"
#include "support/WindowHarness.h"
#include "app/StatusPoll.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace live {

// The five reads of one poll cycle, in their order.
inline const std::vector<uint8_t> kCycle = StatusCycleParameters();

inline bool IsGet(const ModuleCommand& f, uint8_t parameter)
{
    return f == Frame(kCmdGetParameter, parameter, 0);
}

inline int CountGets(const std::vector<ModuleCommand>& frames, uint8_t parameter)
{
    int n = 0;
    for (const ModuleCommand& f : frames)
        n += IsGet(f, parameter) ? 1 : 0;
    return n;
}

// The predicate is checked only between handler runs, so once the n-th new
// read of parameter 207 is seen, the cycle that sent it has ended.
inline bool WaitCycles(WindowHarness& h, int n, int timeoutMs = 20000)
{
    const int target = CountGets(h.sim.Frames(), 207) + n;
    return QTest::qWaitFor([&] { return CountGets(h.sim.Frames(), 207) >= target; }, timeoutMs);
}

// The loop has stopped: no poll message circulates and no exchange waits.
inline bool WaitStopped(WindowHarness& h, int timeoutMs = 20000)
{
    TFormEval953Main& w = *h.window;
    return QTest::qWaitFor([&] { return !w.PollQueued() && !w.Actions().Busy(); }, timeoutMs);
}

// Whether `frames` is nothing but whole poll cycles, each in order.
inline ::testing::AssertionResult WholeCycles(const std::vector<ModuleCommand>& frames)
{
    if (frames.size() % kCycle.size() != 0)
        return ::testing::AssertionFailure() << frames.size() << " frames are no whole number of cycles\n"
                                             << Hex(frames).toStdString();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (!IsGet(frames[i], kCycle[i % kCycle.size()]))
            return ::testing::AssertionFailure() << "frame " << i << " breaks the cycle order\n"
                                                 << Hex(frames).toStdString();
    }
    return ::testing::AssertionSuccess();
}

// Runs `action` once, from the event loop, as soon as `when` holds. Checked
// every millisecond by a timer, so it also fires while an exchange waits for
// its reply. Program code acting there is no user's input: behaviour that
// depends on when input arrives is tested with real input (tests/realinput).
class ActWhen : public QObject
{
public:
    ActWhen(std::function<bool()> when, std::function<void()> action)
        : when_(std::move(when)), action_(std::move(action))
    {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            if (done_ || !when_())
                return;
            done_ = true;
            timer_.stop();
            action_();
        });
        timer_.start();
    }
    bool Done() const { return done_; }

private:
    std::function<bool()> when_;
    std::function<void()> action_;
    QTimer timer_;
    bool done_ = false;
};

// True while the exchange waits for the reply to a read of `parameter`.
inline std::function<bool()> WaitingFor(WindowHarness& h, uint8_t parameter)
{
    return [&h, parameter] {
        if (!h.window->Board().Exchange().Busy())
            return false;
        const auto frames = h.sim.Frames();
        return !frames.empty() && IsGet(frames.back(), parameter);
    };
}

// Counts the poll messages the window receives.
class PollMessageCounter : public QObject
{
public:
    explicit PollMessageCounter(QObject* window) { window->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == static_cast<QEvent::Type>(WM_STATUS_POLL))
            ++count;
        return false;
    }
};

} // namespace live
