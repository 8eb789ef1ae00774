/*
 * Exercises TThread's hand-over of work from worker threads to the user-interface thread. Each
 * test wraps a lambda in a TLambdaThread, starts it, and serves its hand-overs in one chosen way:
 * processEvents, a nested event loop, WaitFor, or RunPendingHandOvers called by hand while no
 * event is served. The tests check where and when each Synchronize or Post body runs, that its
 * exceptions come back to the worker, and that ReleaseWorkerLater keeps a worker blocked until the
 * event loop next comes round. The pending hand-over count is static on TThread, and several tests
 * check that it is back at zero at the end.
 */
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/serial/Pty.h"
#include "base/TThread.h"

namespace {

// Runs a body given by the test on the worker.
class TLambdaThread : public TThread
{
public:
    // The body gets the thread itself, so it can call Synchronize, Post, WaitPosted and Terminated
    // on it.
    explicit TLambdaThread(std::function<void(TLambdaThread&)> body)
        : FBody(std::move(body))
    {
    }
    // Joining here, before FBody and the captured test locals go, keeps a running body from
    // touching destroyed state; tests that own a worker through unique_ptr or a vector rely on
    // this.
    ~TLambdaThread() override { WaitFor(); }

protected:
    void Execute() override { FBody(*this); }

private:
    std::function<void(TLambdaThread&)> FBody;
};

// Set while the program starts, on the thread that runs main and the tests, and compared with the
// thread each hand-over body ran on.
const std::thread::id kMainThread = std::this_thread::get_id();

TEST(TThread, HandOverRunsOnTheUserInterfaceThreadAndBlocksTheWorker)
{
    std::thread::id ranOn;
    int value = 0;
    int seenByWorker = -1;
    TLambdaThread worker([&](TLambdaThread& self) {
        self.Synchronize([&] {
            ranOn = std::this_thread::get_id();
            value = 42;
        });
        seenByWorker = value;  // Synchronize returns only after fn has run
    });
    worker.Start();
    // WaitUntil serves events while it waits, and that is what lets the Synchronize body run on
    // this thread; WaitFor then joins the finished worker.
    ASSERT_TRUE(WaitUntil([&] { return worker.Finished(); }));
    worker.WaitFor();
    EXPECT_EQ(ranOn, kMainThread);
    EXPECT_EQ(seenByWorker, 42);
}

TEST(TThread, HandOversRunInsideProcessEvents)
{
    std::atomic<int> done{0};
    TLambdaThread worker([&](TLambdaThread& self) {
        for (int i = 0; i < 3; ++i)
            self.Synchronize([&] { ++done; });
    });
    worker.Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The loop polls by hand, so processEvents is the only place a hand-over can run; the 1 ms
    // sleep avoids spinning and the 10 s deadline stops a lost hand-over from hanging the test.
    while (!worker.Finished() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(worker.Finished());
    EXPECT_EQ(done.load(), 3);
}

TEST(TThread, HandOversRunInANestedEventLoop)
{
    QEventLoop outer;
    bool ranNested = false;
    std::unique_ptr<TLambdaThread> worker;
    // The worker starts inside a timer callback of the outer loop, so its hand-over has to be
    // served by the inner loop nested inside it; inner.quit, called from within the hand-over,
    // ends that loop.
    QTimer::singleShot(0, &outer, [&] {
        QEventLoop inner;
        worker = std::make_unique<TLambdaThread>([&](TLambdaThread& self) {
            self.Synchronize([&] {
                ranNested = true;
                inner.quit();
            });
        });
        worker->Start();
        // Without this guard a lost hand-over would block inner.exec for good.
        QTimer::singleShot(10000, &inner, &QEventLoop::quit);  // only if the hand-over never came
        inner.exec();
        outer.quit();
    });
    outer.exec();
    // The worker is declared outside the callback so that it outlives inner, and it is reset only
    // after both loops have ended.
    worker.reset();
    EXPECT_TRUE(ranNested);
}

TEST(TThread, WaitForServesHandOversWithoutAnEventLoop)
{
    std::vector<std::thread::id> ranOn;
    TLambdaThread worker([&](TLambdaThread& self) {
        for (int i = 0; i < 5; ++i)
            self.Synchronize([&] { ranOn.push_back(std::this_thread::get_id()); });
    });
    worker.Start();
    worker.WaitFor();  // would hang if it did not run the hand-overs itself
    ASSERT_EQ(ranOn.size(), 5u);
    for (const auto& id : ranOn)
        EXPECT_EQ(id, kMainThread);
    // Joining must leave nothing queued: all five hand-overs were run by WaitFor, none only
    // counted.
    EXPECT_EQ(TThread::PendingHandOvers(), 0u);
}

TEST(TThread, ExceptionOfAHandOverIsThrownInTheWorker)
{
    std::string caught;
    TLambdaThread worker([&](TLambdaThread& self) {
        try {
            // The exception is thrown on the user-interface thread, but the test expects it to
            // surface from Synchronize in the worker with its message unchanged.
            self.Synchronize([] { throw std::runtime_error("handler failed"); });
        } catch (const std::exception& e) {
            caught = e.what();
        }
    });
    worker.Start();
    worker.WaitFor();
    EXPECT_EQ(caught, "handler failed");
}

TEST(TThread, TerminateEndsACooperativeWorkerAtTimeCriticalPriority)
{
    std::atomic<bool> running{false};
    TLambdaThread worker([&](TLambdaThread& self) {
        running = true;
        // The body ends only when it sees Terminated, so the test expects Terminate to end the
        // worker by setting that flag.
        while (!self.Terminated())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // Without the privilege for a real-time class this falls back silently.
    worker.SetPriority(TThread::tpTimeCritical);
    worker.Start();
    // running is set before the loop, so checking Finished after this cannot race with the
    // worker's start.
    ASSERT_TRUE(WaitUntil([&] { return running.load(); }));
    EXPECT_FALSE(worker.Finished());
    worker.Terminate();
    worker.WaitFor();
    EXPECT_TRUE(worker.Terminated());
    EXPECT_TRUE(worker.Finished());
}

TEST(TThread, ManyWorkersHandOverConcurrently)
{
    constexpr int kWorkers = 4;
    constexpr int kEach = 100;
    int total = 0;  // touched only on the user-interface thread
    bool allOnMain = true;
    std::vector<std::unique_ptr<TLambdaThread>> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.push_back(std::make_unique<TLambdaThread>([&](TLambdaThread& self) {
            for (int i = 0; i < kEach; ++i)
                self.Synchronize([&] {
                    ++total;
                    allOnMain = allOnMain && std::this_thread::get_id() == kMainThread;
                });
        }));
        workers.back()->Start();
    }
    // 400 hand-overs are served one at a time on this thread, so the wait gets a longer limit.
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (auto& w : workers)
                if (!w->Finished())
                    return false;
            return true;
        },
        30000));
    // Clearing joins every worker through its destructor before the totals are read.
    workers.clear();
    EXPECT_EQ(total, kWorkers * kEach);
    EXPECT_TRUE(allOnMain);
}

// Waits without serving any event, so that nothing runs a hand-over.
template <typename Pred>
bool WaitServingNothing(Pred pred)
{
    // Sleeps instead of serving events, so any hand-over stays queued until the test runs it
    // itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(TThread, AWorkerReleasedLaterGoesOnWithTheEventLoopsNextPass)
{
    std::atomic<bool> handedOver{false};
    std::atomic<bool> wentOn{false};
    TLambdaThread worker([&](TLambdaThread& self) {
        self.Synchronize([&] {
            // Called inside the hand-over, this keeps the worker blocked after the hand-over
            // returns, until the event loop next comes round.
            TThread::ReleaseWorkerLater();
            handedOver = true;
        });
        wentOn = true;
    });
    worker.Start();
    ASSERT_TRUE(WaitServingNothing([] { return TThread::PendingHandOvers() > 0; }));
    TThread::RunPendingHandOvers();  // not through the event loop: no posted event runs
    ASSERT_TRUE(handedOver.load());
    // Gives a wrongly woken worker time to set wentOn before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(wentOn.load()) << "woken before the event loop came round";
    // Only delivers posted events; the test expects this alone not to release the held worker.
    QCoreApplication::sendPostedEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(wentOn.load()) << "woken by serving posted events alone";
    // A full event-loop pass is what releases it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(WaitServingNothing([&] { return wentOn.load(); }));
    worker.WaitFor();
}

// Held back is held back: the wake another worker's hand-over gives its
// worker does not let the held one go on before the loop comes round.
TEST(TThread, AWorkerHeldBackStaysHeldWhenAnotherIsWoken)
{
    std::atomic<bool> wentOn{false};
    TLambdaThread held([&](TLambdaThread& self) {
        // This worker stays held while the other worker's twenty hand-overs wake that worker each
        // time.
        self.Synchronize([] { TThread::ReleaseWorkerLater(); });
        wentOn = true;
    });
    held.Start();
    ASSERT_TRUE(WaitServingNothing([] { return TThread::PendingHandOvers() > 0; }));
    TThread::RunPendingHandOvers();
    std::atomic<int> others{0};
    TLambdaThread other([&](TLambdaThread& self) {
        for (int i = 0; i < 20; ++i)
            self.Synchronize([&] { ++others; });
    });
    other.Start();
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(WaitServingNothing([] { return TThread::PendingHandOvers() > 0; }));
        TThread::RunPendingHandOvers();  // each wakes the other worker
    }
    // Not WaitFor, which lets held workers go: it cannot wait for them.
    ASSERT_TRUE(WaitServingNothing([&] { return other.Finished(); }));
    EXPECT_EQ(others.load(), 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // 20 wakes of another worker must not have released this one.
    EXPECT_FALSE(wentOn.load()) << "went on with another worker's wake";
    QCoreApplication::processEvents();
    EXPECT_TRUE(WaitServingNothing([&] { return wentOn.load(); }));
    held.WaitFor();
}

TEST(TThread, WaitForReleasesAWorkerHeldBack)
{
    int handOvers = 0;
    TLambdaThread worker([&](TLambdaThread& self) {
        for (int i = 0; i < 3; ++i)
            self.Synchronize([&] {
                TThread::ReleaseWorkerLater();
                ++handOvers;
            });
    });
    worker.Start();
    // Only the first of the three hand-overs is run by hand; WaitFor must serve the other two and
    // release the worker after each one.
    ASSERT_TRUE(WaitServingNothing([] { return TThread::PendingHandOvers() > 0; }));
    TThread::RunPendingHandOvers();
    worker.WaitFor();  // would hang on the held worker without serving posted events
    EXPECT_EQ(handOvers, 3);
    EXPECT_TRUE(worker.Finished());
}

TEST(TThread, ReleaseLaterOutsideAHandOverChangesNothing)
{
    TThread::ReleaseWorkerLater();  // no hand-over runs: nothing to hold back
    std::atomic<int> done{0};
    TLambdaThread worker([&](TLambdaThread& self) {
        for (int i = 0; i < 3; ++i)
            self.Synchronize([&] { ++done; });
    });
    worker.Start();
    worker.WaitFor();
    EXPECT_EQ(done.load(), 3);
}

TEST(TThread, APostedHandOverDoesNotHoldTheWorkerButTheNextPostWaitsForIt)
{
    std::atomic<int> posted{0};
    std::atomic<int> ran{0};
    std::vector<std::thread::id> ranOn;
    TLambdaThread worker([&](TLambdaThread& self) {
        for (int i = 0; i < 3; ++i) {
            self.Post([&] {
                ranOn.push_back(std::this_thread::get_id());
                ++ran;
            });
            ++posted;
        }
    });
    worker.Start();
    // Nothing is served: the first Post returns at once, the second waits
    // for the first, which stays queued alone.
    ASSERT_TRUE(WaitServingNothing([&] { return posted.load() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(posted.load(), 1);
    EXPECT_EQ(ran.load(), 0);
    // Only the first Post is queued; the second is still blocked waiting for it.
    EXPECT_EQ(TThread::PendingHandOvers(), 1u);
    EXPECT_FALSE(worker.Finished());
    // Running the first Post lets the blocked second Post queue its own and return, so posted
    // reaches 2.
    TThread::RunPendingHandOvers();
    EXPECT_EQ(ran.load(), 1);
    ASSERT_TRUE(WaitServingNothing([&] { return posted.load() == 2; }));
    // The worker's body has returned after the third Post, but the worker
    // ends only once that has run.
    worker.WaitFor();
    EXPECT_EQ(ran.load(), 3);
    EXPECT_TRUE(worker.Finished());
    ASSERT_EQ(ranOn.size(), 3u);
    for (const auto& id : ranOn)
        EXPECT_EQ(id, kMainThread);
    EXPECT_EQ(TThread::PendingHandOvers(), 0u);
}

TEST(TThread, AnExceptionOfAPostComesBackWithTheWorkersNextWait)
{
    std::string caught;
    bool nextRan = false;
    TLambdaThread worker([&](TLambdaThread& self) {
        // This Post returns at once; its body throws only later, when served, and the test expects
        // the error to come back from the next Post.
        self.Post([] { throw std::runtime_error("posted handler failed"); });
        try {
            self.Post([&] { nextRan = true; });
        } catch (const std::exception& e) {
            caught = e.what();
        }
        // Waits until the second posted body has run, so nextRan is set before the worker ends.
        self.WaitPosted();
    });
    worker.Start();
    worker.WaitFor();
    EXPECT_EQ(caught, "posted handler failed");
    EXPECT_TRUE(nextRan) << "the Post that reported the failure still queues its own";
}

TEST(TThread, PostsRunInsideProcessEventsInOrder)
{
    std::vector<int> order;
    TLambdaThread worker([&](TLambdaThread& self) {
        for (int i = 0; i < 20; ++i)
            self.Post([&order, i] { order.push_back(i); });
    });
    worker.Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!worker.Finished() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    ASSERT_TRUE(worker.Finished());
    worker.WaitFor();
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i)
        expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(order, expected);
}

TEST(TThread, NeverStartedThreadIsDestroyedAtOnce)
{
    bool ran = false;
    {
        // The worker is never started, so WaitFor and the destructor must return at once without
        // running the body.
        TLambdaThread worker([&](TLambdaThread&) { ran = true; });
        worker.WaitFor();
    }
    EXPECT_FALSE(ran);
}

}  // namespace
