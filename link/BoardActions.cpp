#include "link/BoardActions.h"

#include <QMetaObject>

#include <exception>
#include <utility>


TBoardActions::TBoardActions(std::function<bool()> exchangeBusy)
    : exchangeBusy_(std::move(exchangeBusy))
{
}

void TBoardActions::Run(Action action)
{
    if (Busy()) {
        queue_.push_back({std::move(action), true});
        return;
    }
    Execute(action);
}

void TBoardActions::RunAtTopLevel(Action action)
{
    if (Busy()) {
        queue_.push_back({std::move(action), false});
        return;
    }
    action();
}

void TBoardActions::ExchangeEnded()
{
    if (!running_ && !queue_.empty())
        PostNext();
}

void TBoardActions::Execute(const Action& action)
{
    running_ = true;
    std::exception_ptr failure;
    try {
        action();
    } catch (...) {
        failure = std::current_exception();
    }
    running_ = false;
    if (OnFinished)
        OnFinished();
    if (!queue_.empty())
        PostNext();
    if (failure)
        std::rethrow_exception(failure);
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
