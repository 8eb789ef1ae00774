#include "base/TThread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <vector>
#include <exception>
#include <mutex>
#include <utility>

#include "base/ThreadPriority.h"

struct TThread::THandOver
{
    std::function<void()> fn;
    std::exception_ptr error;
    bool done = false;
    bool releaseLater = false;  // user-interface thread only, until done
    bool held = false;          // done, but its worker waits for the loop's next pass; under g_mutex
    bool posted = false;        // TThread::Post's, which lives with its thread: never on g_held
};

namespace {

using THandOver = TThread::THandOver;

// One queue for all workers. The mutex also orders the dispatcher's
// creation and destruction against workers posting to it.
std::mutex g_mutex;
// Held by a worker while it posts to the dispatcher, and by the dispatcher's
// creation and destruction; taken before g_mutex where both are held.
std::mutex g_postMutex;
std::condition_variable g_uiWake;      // a hand-over was queued or a worker ended
std::condition_variable g_workerWake;  // a hand-over has run
std::deque<THandOver*> g_queue;
// Done and held back (ReleaseWorkerLater): a wake meant for another worker
// does not let these go on. Under g_mutex.
std::vector<THandOver*> g_held;
QObject* g_dispatcher = nullptr;
THandOver* g_running = nullptr;  // the hand-over running now; user-interface thread only
// Workers whose hand-over is done wait to be woken by the event loop's next
// pass; user-interface thread only.
std::atomic<bool> g_releaseHeld{false};
std::thread::id g_fallbackMainThread;
bool g_haveFallbackMainThread = false;

QEvent::Type HandOverEventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Wakes every worker whose hand-over is done; those still waiting for
// theirs sleep on.
void ReleaseWorkers()
{
    g_releaseHeld.store(false, std::memory_order_relaxed);
    {
        // Orders the done flags set under the lock before the wake.
        std::lock_guard<std::mutex> lock(g_mutex);
        for (THandOver* request : g_held)
            request->held = false;
        g_held.clear();
    }
    g_workerWake.notify_all();
}

void ReleaseHeldWorkers()
{
    if (g_releaseHeld.load(std::memory_order_relaxed))
        ReleaseWorkers();
}

// Lives in the user-interface thread as a child of the application object;
// each posted event makes it run the queued hand-overs.
class THandOverDispatcher : public QObject
{
public:
    explicit THandOverDispatcher(QObject* parent)
        : QObject(parent)
    {
        // A held worker goes on as the loop comes round: when it wakes, or
        // before it sleeps, as after the next request went out. Nothing is
        // posted for it, so the loop is not woken once more for it.
        if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance(parent->thread())) {
            QObject::connect(loop, &QAbstractEventDispatcher::awake, this, &ReleaseHeldWorkers);
            QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, &ReleaseHeldWorkers);
        }
    }

    ~THandOverDispatcher() override
    {
        {
            std::lock_guard<std::mutex> posting(g_postMutex);
            std::lock_guard<std::mutex> lock(g_mutex);
            if (g_dispatcher == this)
                g_dispatcher = nullptr;
        }
        ReleaseWorkers();
    }

    bool event(QEvent* e) override
    {
        {
            // The event was made by a worker under this lock. Qt's queue
            // already orders that before this call, with locks a thread
            // checker cannot see; taking ours makes the order visible.
            std::lock_guard<std::mutex> lock(g_mutex);
        }
        if (e->type() == HandOverEventType()) {
            TThread::RunPendingHandOvers();
            return true;
        }
        return QObject::event(e);
    }
};

// Called on the user-interface thread only.
void EnsureDispatcher()
{
    QCoreApplication* app = QCoreApplication::instance();
    std::lock_guard<std::mutex> posting(g_postMutex);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!app) {
        if (!g_haveFallbackMainThread) {
            g_fallbackMainThread = std::this_thread::get_id();
            g_haveFallbackMainThread = true;
        }
        return;
    }
    if (!g_dispatcher)
        g_dispatcher = new THandOverDispatcher(app);
}

// Called by a worker holding `lock` on g_mutex, with its hand-over queued:
// makes the dispatcher's event under the lock, releases it, then posts.
// The user-interface thread the post wakes takes g_mutex at once; it must
// not find it still held by a worker that has not come out yet.
void PostAndUnlock(std::unique_lock<std::mutex>& lock)
{
    QEvent* event = g_dispatcher ? new QEvent(HandOverEventType()) : nullptr;
    g_uiWake.notify_all();
    lock.unlock();
    if (!event)
        return;
    std::lock_guard<std::mutex> posting(g_postMutex);
    if (g_dispatcher)
        QCoreApplication::postEvent(g_dispatcher, event);
    else
        delete event;  // the application went meanwhile; WaitFor serves the queue
}

}  // namespace

TThread::TThread()
{
    HandOverEventType();
}

TThread::~TThread()
{
    // Last resort only; see the class comment.
    Terminate();
    WaitFor();
}

bool TThread::IsMainThread()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_haveFallbackMainThread && g_fallbackMainThread == std::this_thread::get_id();
}

void TThread::Start()
{
    if (FStarted)
        return;
    if (IsMainThread() || !QCoreApplication::instance())
        EnsureDispatcher();
    FStarted = true;
    FThread = std::thread([this] { Run(); });
}

void TThread::Run()
{
    ApplyPriority();
    try {
        Execute();
    } catch (...) {
        // The worker simply ends; there is nobody on this thread to tell.
    }
    try {
        WaitPosted();  // its entry is this object's, which may go after the end
    } catch (...) {
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        FFinished.store(true);
    }
    g_uiWake.notify_all();
}

void TThread::ApplyPriority()
{
    if (FPriority >= tpHighest)
        RaiseThreadPriority(FPriority == tpTimeCritical);
}

void TThread::WaitFor()
{
    if (!FThread.joinable())
        return;
    if (FThread.get_id() == std::this_thread::get_id())
        return;  // a worker cannot wait for itself
    if (IsMainThread()) {
        // A worker held back by ReleaseWorkerLater could not finish.
        ReleaseWorkers();
        std::unique_lock<std::mutex> lock(g_mutex);
        for (;;) {
            if (!g_queue.empty()) {
                lock.unlock();
                RunPendingHandOvers();
                ReleaseWorkers();  // no posted event is served here
                lock.lock();
                continue;
            }
            if (FFinished.load())
                break;
            g_uiWake.wait(lock);
        }
    }
    FThread.join();
}

void TThread::Synchronize(std::function<void()> fn)
{
    if (!fn)
        return;
    if (IsMainThread()) {
        fn();
        return;
    }
    THandOver request;
    request.fn = std::move(fn);
    std::unique_lock<std::mutex> lock(g_mutex);
    g_queue.push_back(&request);
    PostAndUnlock(lock);
    lock.lock();
    g_workerWake.wait(lock, [&request] { return request.done && !request.held; });
    lock.unlock();
    if (request.error)
        std::rethrow_exception(request.error);
}

void TThread::Post(std::function<void()> fn)
{
    if (!fn)
        return;
    if (IsMainThread()) {
        fn();
        return;
    }
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        if (FPosted) {
            g_workerWake.wait(lock, [this] { return FPosted->done; });
            error = std::exchange(FPosted->error, nullptr);
        } else {
            FPosted = std::make_unique<THandOver>();
            FPosted->posted = true;
        }
        FPosted->fn = std::move(fn);
        FPosted->done = false;
        FPosted->releaseLater = false;
        g_queue.push_back(FPosted.get());
        PostAndUnlock(lock);
    }
    if (error)
        std::rethrow_exception(error);
}

void TThread::WaitPosted()
{
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        if (!FPosted)
            return;
        g_workerWake.wait(lock, [this] { return FPosted->done; });
        error = std::exchange(FPosted->error, nullptr);
    }
    if (error)
        std::rethrow_exception(error);
}

void TThread::RunPendingHandOvers()
{
    if (!IsMainThread())
        return;
    std::size_t remaining;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        remaining = g_queue.size();
    }
    while (remaining-- > 0) {
        THandOver* request;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            if (g_queue.empty())
                return;  // a nested call has served the rest
            request = g_queue.front();
            g_queue.pop_front();
        }
        std::exception_ptr error;
        THandOver* const outer = g_running;  // a hand-over may run a nested loop
        g_running = request;
        try {
            request->fn();
        } catch (...) {
            error = std::current_exception();
        }
        g_running = outer;
        const bool later = request->releaseLater;
        bool wakeNow = true;
        {
            // The worker owns the request and may free it as soon as done is set.
            std::lock_guard<std::mutex> lock(g_mutex);
            request->error = std::move(error);  // nothing of it stays with this thread
            request->done = true;
            if (later && g_dispatcher) {
                wakeNow = false;
                if (!request->posted) {
                    request->held = true;
                    g_held.push_back(request);
                }
                g_releaseHeld.store(true, std::memory_order_relaxed);
            }
        }
        if (wakeNow)
            g_workerWake.notify_all();
    }
}

void TThread::ReleaseWorkerLater()
{
    if (g_running && IsMainThread())
        g_running->releaseLater = true;
}

std::size_t TThread::PendingHandOvers()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_queue.size();
}
