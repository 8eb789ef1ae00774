#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <exception>
#include <functional>

// Keeps the window's handlers that talk to the module apart. The wait for
// a reply handles every event, clicks included, and the module has one
// reply buffer: a board action (Get, Set, a motion button, a connect, a
// load that writes, a poll cycle) that comes while another one runs is
// queued and runs, in order, once the running one has returned to the
// event loop. Handlers that open a modal dialog wait in the same queue, so
// that their dialog opens at the top level and the board actions, the poll
// among them, go on inside its modal loop.
class TBoard;

class TBoardActions
{
public:
    using Action = std::function<void()>;

    // `exchangeBusy` tells whether an exchange started outside any board
    // action (program code) is waiting; actions wait for it too.
    explicit TBoardActions(std::function<bool()> exchangeBusy);
    // The queue of `board`'s actions: it waits for the board's exchanges,
    // and what goes first runs as each one ends. Unhooks itself when it goes.
    explicit TBoardActions(TBoard& board);
    ~TBoardActions();
    TBoardActions(const TBoardActions&) = delete;
    TBoardActions& operator=(const TBoardActions&) = delete;

    // Who asked for a board action: the user's clicks are dropped from the
    // queue when the module stops answering; the program's (a poll cycle)
    // stay and end as they always do.
    enum class Origin { User, Program };

    // Runs the board action now, or queues it. Run now, its failure leaves
    // this call; run from the queue, it is shown in the error box. When it
    // fails because the module does not answer, the user's board actions
    // queued behind it are dropped: they were asked for before the failure
    // showed, and each would only fail the same way after the same wait.
    void Run(Action action, Origin origin = Origin::User);
    // Runs a handler that must not start inside a board action: now when
    // nothing runs or waits, else from the queue. It is no board action
    // itself: board actions may run while it shows its dialog.
    void RunAtTopLevel(Action action);
    // Stop never waits behind other work: it runs now when no exchange is
    // on the line (also inside the pause or the dialog of a running
    // action), else as soon as that exchange has ended, before the code
    // that waited for it goes on and before anything queued. Its failure
    // leaves this call when nothing else runs; inside another action it is
    // reported once that action has returned.
    void RunFirst(Action action);
    // The exchange on the line has ended: what waits to go first runs now.
    // The exchange's owner calls it before its caller goes on; nothing
    // leaves it.
    void ServeFirst() noexcept;
    bool FirstWaiting() const { return !first_.empty(); }

    bool Running() const { return running_; }
    // Something runs or waits to run.
    bool Busy() const { return running_ || !queue_.empty() || !first_.empty() || exchangeBusy_(); }
    std::size_t Queued() const { return queue_.size(); }

    // The exchange that program code started has ended: go on with the queue.
    void ExchangeEnded();
    // Forgets the queued actions (the window closes).
    void Clear()
    {
        queue_.clear();
        first_.clear();
    }

    // Called each time a board action has returned, before the next queued
    // one is scheduled.
    std::function<void()> OnFinished;
    // Runs what comes from the queue and reports its failure: the window
    // shows it in the error box. Unset, a failure there is dropped.
    std::function<void(const Action& action)> RunReported;

private:
    struct Item {
        Action action;
        bool board;
        Origin origin;
    };
    void Execute(const Action& action);
    void DropUserActions();
    void PostNext();
    void RunNext();
    void RunFromQueue(const Action& action);
    void RunNested(const Action& action);
    // Runs `action` as a board action; its failure is handed back.
    std::exception_ptr Attempt(const Action& action);

    std::function<bool()> exchangeBusy_;
    std::deque<Item> queue_;
    std::deque<Action> first_;  // waits for the exchange on the line only
    bool running_ = false;
    bool nextPosted_ = false;
    QObject context_;  // the queued calls die with the queue
    QPointer<TBoard> board_;  // the board served, if any
};
