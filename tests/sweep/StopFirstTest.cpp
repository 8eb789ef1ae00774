#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>

#include "app/BoardActions.h"
#include "board/BoardOnSim.h"
#include "board/Sweep.h"

namespace {

TSweepPlan SmallPlan()
{
    TSweepPlan plan;
    plan.from = 1000;
    plan.to = 3000;
    plan.steps = 3;
    plan.acceleration = 100000;  // ramps of a few milliseconds
    plan.settleMs = 0;
    plan.samples = 2;
    return plan;
}

} // namespace

// Step/Dir's Stop, sent first by the board's queue while another exchange
// waits: a Rotate that was being sent does not go out after it, and a sweep
// ends at it without a Rotate or a stop of its own.
TEST(Sweep, AStopSentFirstWinsOverTheMotionBeingSent)
{
    const struct {
        const char* name;
        uint8_t heldType;  // the exchange that waits when Stop is clicked
        bool sweep;
    } cases[] = {
        {"Rotate, its acceleration waits", kParAcceleration, false},
        {"sweep, its Rotate's acceleration waits", kParAcceleration, true},
        {"sweep, a sample read waits", kParAmpTrim, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoardOnSim b;
        TBoardActions actions(b.board);
        const uint8_t command = c.heldType == kParAmpTrim ? kCmdGetParameter : kCmdSetParameter;
        b.sim.HoldReplyTo(command, c.heldType);
        QTimer click;
        QObject::connect(&click, &QTimer::timeout, [&] {
            if (!b.sim.WaitReplyHeld(0))
                return;
            click.stop();
            actions.RunFirst([&] { b.board.Stop(TMotionValues(0)); });
            EXPECT_TRUE(actions.FirstWaiting()) << "it waits for the exchange on the line";
            b.sim.ReleaseReply();
        });
        click.start(2);
        std::exception_ptr failure;
        try {
            if (c.sweep)
                RunSweep(b.board, SmallPlan(), nullptr);
            else
                b.board.Rotate(TMotionValues(800, 5000));
        } catch (...) {
            failure = std::current_exception();
        }
        ASSERT_TRUE(failure) << "the motion ends unfinished";
        EXPECT_TRUE(c.sweep ? Is<ESweepCancelled>(failure) : Is<EMotionStopped>(failure));
        const auto frames = b.sim.Frames();
        std::vector<ModuleCommand> stop = StopFrames(65535);
        ASSERT_GE(frames.size(), 2u);
        EXPECT_EQ(Hex(std::vector<ModuleCommand>(frames.end() - 2, frames.end())).toStdString(), Hex(stop).toStdString()) << "Stop comes last\n" << Hex(frames).toStdString();
        const bool rotated = std::count_if(frames.begin(), frames.end(), [](const ModuleCommand& f) { return f[1] == kCmdRotate; });
        EXPECT_EQ(rotated, c.heldType == kParAmpTrim) << Hex(frames).toStdString();
        EXPECT_EQ(b.board.ActualVelocity(), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return b.sim.ActualVelocity() == 0; }, 10000)) << "the motor stands still";
    }
}
