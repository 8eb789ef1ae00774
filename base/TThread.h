#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

// A worker thread with a synchronous hand-over to the user-interface thread.
//
// Synchronize(fn), called by the worker, queues fn, wakes the user-interface
// thread with a posted event and blocks until fn has run there. The event is
// served wherever posted events are delivered: the main loop, nested loops,
// modal dialogs and QCoreApplication::processEvents(). WaitFor() on the
// user-interface thread keeps serving hand-overs while it waits, so a worker
// that is blocked in Synchronize can always finish.
//
// Post(fn) is the same hand-over without the wait: the worker goes on at
// once and waits only when it posts again before the last one has run, so
// that one of its hand-overs is queued at most.
//
// A derived class must call WaitFor() in its own destructor: by the time the
// base destructor runs, the members Execute() uses are gone.
class TThread
{
public:
    enum TThreadPriority : std::uint8_t {
        tpIdle,
        tpLowest,
        tpLower,
        tpNormal,
        tpHigher,
        tpHighest,
        tpTimeCritical
    };

    TThread();  // created, not started
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Start();  // once; later calls do nothing
    void Terminate() { FTerminated.store(true); }
    bool Terminated() const { return FTerminated.load(); }

    // Best effort: the real-time classes need privileges; without them the
    // thread runs at the normal priority and nothing is reported.
    void SetPriority(TThreadPriority priority) { FPriority = priority; }
    TThreadPriority Priority() const { return FPriority; }

    // Waits until Execute() has returned. On the user-interface thread it
    // serves hand-overs meanwhile. Does nothing for a thread never started.
    void WaitFor();

    bool Started() const { return FStarted; }
    bool Finished() const { return FFinished.load(); }

    // Runs fn on the user-interface thread and returns when it has run. An
    // exception thrown by fn is thrown again here, in the worker. Called on
    // the user-interface thread itself, it just calls fn.
    void Synchronize(std::function<void()> fn);
    // Queues fn for the user-interface thread and returns without waiting
    // for it, once the worker's previous Post has run. An exception thrown
    // by fn is thrown again in the worker by its next Post or WaitPosted.
    // The worker does not end before its last Post has run. Called on the
    // user-interface thread itself, it just calls fn.
    void Post(std::function<void()> fn);
    // Waits until the worker's last Post has run; worker only.
    void WaitPosted();

    // Runs the hand-overs that were queued when it was called (later ones
    // come with their own posted events, so a busy worker cannot starve the
    // loop). Does nothing on any other thread than the user-interface thread.
    static void RunPendingHandOvers();
    static std::size_t PendingHandOvers();

    // Called from inside a hand-over: its worker goes on when an event loop
    // next wakes or is about to sleep (or at WaitFor), not the moment the
    // hand-over returns. Waking the worker costs the user-interface thread
    // several microseconds; a hand-over that ends a wait lets the waiter go
    // first.
    static void ReleaseWorkerLater();

    // The thread of the application object; before there is one, the thread
    // that started the first worker.
    static bool IsMainThread();

    // An entry of the hand-over queue; opaque outside the implementation.
    struct THandOver;

protected:
    virtual void Execute() = 0;

private:
    void Run();
    void ApplyPriority();

    std::unique_ptr<THandOver> FPosted;  // queued while not done; reused
    std::thread FThread;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    bool FStarted = false;
    TThreadPriority FPriority = tpNormal;
};
