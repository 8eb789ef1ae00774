#include "app/BoardActions.h"

#include <QMetaObject>

#include <algorithm>
#include <exception>
#include <utility>

#include "board/Board.h"
#include "link/Exchange.h"

TBoardActions::TBoardActions(std::function<bool()> exchangeBusy)
    : exchangeBusy_(std::move(exchangeBusy))
{
}

TBoardActions::TBoardActions(TBoard& board)
    : exchangeBusy_([&board] { return board.Exchange().Busy(); })
    , board_(&board)
{
    board.OnExchangeDone = [this] { ServeFirst(); };
    QObject::connect(&board, &TBoard::Idle, &context_, [this] { ExchangeEnded(); });
}

TBoardActions::~TBoardActions()
{
    if (board_)
        board_->OnExchangeDone = nullptr;
}

void TBoardActions::Run(Action action, Origin origin)
{
    if (Busy()) {
        queue_.push_back({std::move(action), true, origin});
        return;
    }
    Execute(action);
}

void TBoardActions::RunAtTopLevel(Action action)
{
    if (Busy()) {
        queue_.push_back({std::move(action), false, Origin::User});
        return;
    }
    action();
}

void TBoardActions::RunFirst(Action action)
{
    if (exchangeBusy_()) {
        first_.push_back(std::move(action));
        return;
    }
    if (!running_) {
        Execute(action);
        return;
    }
    RunNested(action);
}

void TBoardActions::ServeFirst() noexcept
{
    while (!first_.empty() && !exchangeBusy_()) {
        Action action = std::move(first_.front());
        first_.pop_front();
        RunNested(action);
    }
}

std::exception_ptr TBoardActions::Attempt(const Action& action)
{
    // A module that stopped answering would only fail the user's queued
    // clicks the same way after the same wait.
    running_ = true;
    try {
        action();
    } catch (const EBoardNotResponding&) {
        DropUserActions();
        return std::current_exception();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

void TBoardActions::RunNested(const Action& action)
{
    // Inside another board action, which goes on afterwards: a failure is
    // shown once that one has returned, not in a box that would hold it up.
    const bool outer = running_;
    const std::exception_ptr failure = Attempt(action);
    running_ = outer;
    if (failure) {
        queue_.push_front({[failure] { std::rethrow_exception(failure); }, false, Origin::User});
        PostNext();
    }
}

void TBoardActions::ExchangeEnded()
{
    // An exchange that program code started has no owner to serve what goes first.
    if (!first_.empty() || (!running_ && !queue_.empty()))
        PostNext();
}

void TBoardActions::Execute(const Action& action)
{
    const std::exception_ptr failure = Attempt(action);
    running_ = false;
    if (OnFinished)
        OnFinished();
    if (!queue_.empty())
        PostNext();
    if (failure)
        std::rethrow_exception(failure);
}

void TBoardActions::DropUserActions()
{
    // Handlers that open a dialog stay: they do not talk to the module.
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                [](const Item& item) { return item.board && item.origin == Origin::User; }),
                 queue_.end());
}

void TBoardActions::PostNext()
{
    // From the event loop, so that the action that ended has returned to it.
    if (nextPosted_)
        return;
    nextPosted_ = true;
    QMetaObject::invokeMethod(&context_, [this] { RunNext(); }, Qt::QueuedConnection);
}

void TBoardActions::RunNext()
{
    nextPosted_ = false;
    ServeFirst();
    // A board action or program code still waits: its end posts this again.
    if (running_ || exchangeBusy_() || queue_.empty())
        return;
    Item item = std::move(queue_.front());
    queue_.pop_front();
    if (item.board) {
        RunFromQueue([&] { Execute(item.action); });
        return;
    }
    // The dialog's modal loop runs what comes next.
    if (!queue_.empty())
        PostNext();
    RunFromQueue(item.action);
}

void TBoardActions::RunFromQueue(const Action& action)
{
    if (RunReported) {
        RunReported(action);
        return;
    }
    // Nothing may leave through the event loop.
    try {
        action();
    } catch (...) {
    }
}
