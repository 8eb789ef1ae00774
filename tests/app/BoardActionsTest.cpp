#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/BoardActions.h"
#include "link/ModuleExchange.h"
#include "toolkit/Application.h"

namespace {

std::vector<QString> g_boxes;

// The queue alone, without a window: what runs when, in which order.
class BoardActionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_boxes.clear();
        TApplication::SetErrorSink([](const QString& text) { g_boxes.push_back(text); });
        queue.OnFinished = [this] { log.push_back("finished"); };
        // As the window does: a queued failure goes to the error box.
        queue.RunReported = [](const TBoardActions::Action& action) { RunHandler(action); };
    }
    void TearDown() override { TApplication::SetErrorSink(nullptr); }

    // Runs the event loop until the queue has nothing left.
    bool Drain() { return QTest::qWaitFor([this] { return !queue.Busy(); }, 10000); }

    bool exchangeBusy = false;
    TBoardActions queue{[this] { return exchangeBusy; }};
    std::vector<std::string> log;
};

TEST_F(BoardActionsTest, AnActionThatComesWhileOneRunsRunsAfterItHasReturnedInOrder)
{
    queue.Run([this] {
        log.push_back("A");
        queue.Run([this] { log.push_back("B"); });
        queue.Run([this] { log.push_back("C"); });
        // Still inside A, also when its wait handles events.
        QCoreApplication::processEvents();
        log.push_back("A ends");
    });
    log.push_back("A returned");
    EXPECT_EQ(queue.Queued(), 2u);
    ASSERT_TRUE(Drain());
    const std::vector<std::string> want = {"A", "A ends", "finished", "A returned",
                                           "B", "finished", "C", "finished"};
    EXPECT_EQ(log, want);
}

TEST_F(BoardActionsTest, FailuresLeaveTheCallerOrReachTheErrorBoxAndTheQueueGoesOn)
{
    EXPECT_THROW(queue.Run([] { throw std::runtime_error("now"); }), std::runtime_error);
    EXPECT_FALSE(queue.Running());

    queue.Run([this] {
        queue.Run([] { throw std::runtime_error("Cannot open clipboard"); });
        queue.Run([] { throw EExchangeCancelled(); });
        queue.Run([this] { log.push_back("after"); });
    });
    ASSERT_TRUE(Drain());
    EXPECT_EQ(g_boxes, std::vector<QString>{QStringLiteral("Cannot open clipboard.")})
        << "a cancelled action ends without a message";
    EXPECT_EQ(log.back(), "finished");
    EXPECT_NE(std::find(log.begin(), log.end(), "after"), log.end());
}

// The user clicked Get and Set while the connect waited for a module that
// does not answer: one box, and what the clicks asked for is not tried.
TEST_F(BoardActionsTest, AModuleThatDoesNotAnswerDropsTheClicksQueuedBehindWithOneBox)
{
    queue.Run([this] {
        queue.Run([this] {
            log.push_back("connect");
            throw EBoardNotResponding();
        });
        queue.Run([this] {
            log.push_back("Get");
            throw EBoardNotResponding();
        });
        queue.RunAtTopLevel([this] { log.push_back("Load dialog"); });
        queue.Run([this] { log.push_back("poll cycle"); }, TBoardActions::Origin::Program);
        queue.Run([this] {
            log.push_back("Set");
            throw EBoardNotResponding();
        });
    });
    ASSERT_TRUE(Drain());
    EXPECT_EQ(g_boxes, std::vector<QString>{QStringLiteral("The board does not respond!")});
    const std::vector<std::string> want = {"finished", "connect", "finished", "Load dialog", "poll cycle", "finished"};
    EXPECT_EQ(log, want);

    // Run at once, its failure leaves the call; the clicks behind it go too.
    log.clear();
    EXPECT_THROW(queue.Run([this] {
        queue.Run([this] { log.push_back("Get"); });
        throw EBoardNotResponding();
    }),
                 EBoardNotResponding);
    ASSERT_TRUE(Drain());
    EXPECT_EQ(log, std::vector<std::string>{"finished"});

    // A click made once the failure is shown is carried out.
    queue.Run([this] { log.push_back("Get again"); });
    EXPECT_EQ(log.back(), "finished");
    EXPECT_EQ(log.at(log.size() - 2), "Get again");
}

TEST_F(BoardActionsTest, ADialogHandlerWaitsForTheBoardButBoardActionsRunInsideItsDialog)
{
    bool dialogOpen = false;
    bool actionRanInDialog = false;
    queue.Run([&] {
        queue.RunAtTopLevel([&] {
            EXPECT_FALSE(queue.Running()) << "the dialog opens at the top level";
            dialogOpen = true;
            // A modal loop, as a dialog's, until the action behind it ran.
            EXPECT_TRUE(QTest::qWaitFor([&] { return actionRanInDialog; }, 10000));
            dialogOpen = false;
        });
        queue.Run([&] { actionRanInDialog = dialogOpen; });
        EXPECT_FALSE(dialogOpen);
    });
    ASSERT_TRUE(Drain());
    EXPECT_TRUE(actionRanInDialog);
}

TEST_F(BoardActionsTest, ActionsWaitForAnExchangeThatProgramCodeStarted)
{
    exchangeBusy = true;
    queue.Run([this] { log.push_back("A"); });
    queue.RunAtTopLevel([this] { log.push_back("dialog"); });
    QTest::qWait(20);
    EXPECT_TRUE(log.empty());
    exchangeBusy = false;
    queue.ExchangeEnded();
    ASSERT_TRUE(Drain());
    const std::vector<std::string> want = {"A", "finished", "dialog"};
    EXPECT_EQ(log, want);
}

TEST_F(BoardActionsTest, ClearForgetsWhatWasQueued)
{
    queue.Run([this] {
        queue.Run([this] { log.push_back("never"); });
        queue.Clear();
    });
    QTest::qWait(20);
    EXPECT_FALSE(queue.Busy());
    EXPECT_EQ(log, std::vector<std::string>{"finished"});
}

} // namespace
