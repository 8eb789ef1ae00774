// What the board tells a listener of its exchanges, on both ways of waiting:
// each request with its reply, the status cycle's reads marked, the noise
// skipped, a missing reply, an unplug; and Send's reply whole.

#include <QTest>
#include <gtest/gtest.h>

#include <QTimer>

#include <stdexcept>
#include <thread>
#include <vector>

#include "board/Board.h"
#include "board/FrameDecode.h"
#include "link/ModuleParameters.h"
#include "sim/SimModule.h"

namespace {

// Like BoardOnSim, but the board is built for a given exchange path and every exchange it reports
// is kept in traced.
struct TracedBoard {
    TSimModule sim;
    TBoard board;
    std::vector<TFrameExchange> traced;
    explicit TracedBoard(TExchangePath path)
        : board(path)
    {
        QString error;
        if (!sim.Start(&error))
            throw std::runtime_error(error.toStdString());
        if (!board.Open(sim.DevicePath()))
            throw std::runtime_error("the board did not open the simulated module's port");
        // The trace is set only after Open, so the entries begin with the test's own calls.
        board.FrameTrace = [this](const TFrameExchange& e) { traced.push_back(e); };
    }
};

// Each test of this suite runs once per exchange path, with the path named in the test's name.
class FrameTrace : public ::testing::TestWithParam<TExchangePath>
{
};

TEST_P(FrameTrace, EachExchangeWithItsReplyInOrder)
{
    TracedBoard t(GetParam());
    t.sim.OverrideStatus(kParLoadWatch, 321);
    t.board.SetParameter(kParLwThreshold, -1);
    t.board.ReadStatus();
    const std::vector<ModuleCommand> sent = t.sim.Frames();
    // Six exchanges: the one set, then the status cycle's five reads.
    ASSERT_EQ(t.traced.size(), 6u);
    ASSERT_EQ(sent.size(), 6u);
    std::int64_t last = -1;
    for (std::size_t i = 0; i < t.traced.size(); ++i) {
        const TFrameExchange& e = t.traced[i];
        SCOPED_TRACE(i);
        EXPECT_TRUE(e.sent);
        EXPECT_EQ(e.request, sent[i]);
        EXPECT_EQ(e.end, TExchangeEnd::Answered);
        // The reply's byte 3 repeats the request's byte 1, so each entry pairs a request with its
        // own reply.
        EXPECT_EQ(e.reply[3], e.request[1]) << "the reply answers its own request";
        EXPECT_EQ(e.noiseBytes, 0);
        EXPECT_EQ(e.statusPoll, i > 0) << "the cycle's reads are marked, the set is not";
        // Send times never go back: each exchange starts no earlier than the previous one ended.
        EXPECT_GE(e.sentUs, last);
        EXPECT_GE(e.exchangeUs, 0);
        last = e.sentUs + e.exchangeUs;
    }
    // Entry 3 is the cycle's third read, the one the load watch override answers, with 321 intact.
    EXPECT_EQ(ReplyValue(t.traced[3].reply.data()), 321);
    EXPECT_EQ(FrameCell(t.traced[0], TFrameColumn::Parameter), QStringLiteral("174 LWThreshold"));
}

TEST_P(FrameTrace, NoiseSkippedAndAMissingReply)
{
    TracedBoard t(GetParam());
    // Three bytes of noise come before every reply; the board skips them and still reads the
    // value.
    t.sim.SetNoiseBeforeReplies(QByteArray("\x55\xAA\x01", 3));
    EXPECT_EQ(t.board.GetParameter(kParOffTime), t.sim.Parameter(kParOffTime));
    ASSERT_EQ(t.traced.size(), 1u);
    EXPECT_EQ(t.traced[0].noiseBytes, 3);
    EXPECT_EQ(ExchangeNote(t.traced[0]), QStringLiteral("3 bytes of noise skipped"));

    t.sim.SetNoiseBeforeReplies({});
    t.sim.SetSilent(true);
    EXPECT_THROW(t.board.GetParameter(kParOffTime), EBoardNotResponding);
    ASSERT_EQ(t.traced.size(), 2u);
    const TFrameExchange& lost = t.traced[1];
    EXPECT_EQ(lost.end, TExchangeEnd::NoReply);
    EXPECT_EQ(lost.request, BuildModuleCommand(1, kCmdGetParameter, kParOffTime, 0, 0));
    // With the simulator silent, the exchange lasts at least the 1.2-second reply limit before
    // ending as NoReply.
    EXPECT_GE(lost.exchangeUs, 1200 * 1000) << "it waited out the limit";
}

TEST_P(FrameTrace, AnUnplugIsToldOnce)
{
    TracedBoard t(GetParam());
    t.board.GetParameter(kParOffTime);
    // During a wait: the exchange says so.
    t.sim.HoldReplyTo(kCmdGetParameter, kParBlankTime);
    bool failed = false;
    // The window's path waits in the event loop, the direct one in poll().
    std::thread closer;
    // The window path waits in the event loop, so a zero timer can close the peer; the direct path
    // blocks in poll(), so a thread must do it.
    if (GetParam() == TExchangePath::Window)
        QTimer::singleShot(0, [&] {
            if (t.sim.WaitReplyHeld(10000))
                t.sim.ClosePeer();
        });
    else
        closer = std::thread([&] {
            if (t.sim.WaitReplyHeld(10000))
                t.sim.ClosePeer();
        });
    try {
        t.board.GetParameter(kParBlankTime);
    } catch (const EPortLost&) {
        failed = true;
    }
    // The closing thread is joined before the held reply is released, so the release cannot race
    // the close.
    if (closer.joinable())
        closer.join();
    t.sim.ReleaseReply();
    EXPECT_TRUE(failed);
    // The request made after the unplug is refused on the spot, with no frame sent.
    EXPECT_THROW(t.board.GetParameter(kParOffTime), EPortLost);  // found gone: nothing sent
    QTest::qWait(50);
    // Only the first read and the unplugged one are traced: the loss is told once, and the later
    // refusal adds no entry.
    ASSERT_EQ(t.traced.size(), 2u);
    EXPECT_EQ(t.traced[1].end, TExchangeEnd::Unplugged);
    EXPECT_TRUE(t.traced[1].sent);
}

// The window's monitor finds it at once; the direct path only learns of it
// in the next exchange, which then tells of it.
TEST(FrameTraceWindow, AnUnplugBetweenExchangesIsAnEventWithoutFrames)
{
    TracedBoard t(TExchangePath::Window);
    t.board.GetParameter(kParOffTime);
    t.sim.ClosePeer();
    // The window path's monitor marks the port lost without any exchange running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.board.PortLost(); }, 5000));
    EXPECT_THROW(t.board.GetParameter(kParOffTime), EPortLost);
    ASSERT_EQ(t.traced.size(), 2u);
    // The refused request makes an unsent entry whose note says unplugged.
    EXPECT_FALSE(t.traced[1].sent);
    EXPECT_EQ(ExchangeNote(t.traced[1]), QStringLiteral("unplugged"));
    EXPECT_GE(t.traced[1].sentUs, t.traced[0].sentUs);
}

TEST_P(FrameTrace, SendGivesTheReplyWholeAndChangesNothingKept)
{
    TracedBoard t(GetParam());
    // Send passes raw commands and hands back the whole reply, without touching the values the
    // board keeps or the velocity it reports.
    const RegisterValues known = t.board.KnownValues();
    const ModuleReply set = t.board.Send(kCmdSetParameter, kParLwThreshold, -5);
    EXPECT_EQ(ReplyValue(set.data()), -5);
    EXPECT_EQ(set[kReplyStatusByte], kSimStatusOk);
    EXPECT_EQ(t.sim.Parameter(kParLwThreshold), -5);
    EXPECT_EQ(t.board.KnownValues(), known);
    const ModuleReply rotate = t.board.Send(kCmdRotate, 0, 2000);
    EXPECT_EQ(rotate[3], kCmdRotate);
    EXPECT_EQ(t.board.ActualVelocity(), 0);
    // A command the module does not know is answered with its refusal.
    const ModuleReply unknown = t.board.Send(7, 0, 0);
    EXPECT_EQ(unknown[kReplyStatusByte], kSimStatusBadCommand);
    t.board.Send(kCmdStop, 0, 0);
    ASSERT_EQ(t.traced.size(), 4u);
    // Entry 2 is the unknown command's exchange and holds the same reply Send returned.
    EXPECT_EQ(t.traced[2].reply, unknown);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, FrameTrace, ::testing::Values(TExchangePath::Window, TExchangePath::Direct),
                         [](const auto& info) {
                             // Names each instance Window or Direct after its exchange path.
                             return std::string(info.param == TExchangePath::Window ? "Window" : "Direct");
                         });

} // namespace
