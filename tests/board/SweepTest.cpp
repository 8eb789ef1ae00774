/*
 * Checks the sweep in two layers: first the plan helpers on their own (velocity list, plan check,
 * per-step summary with its CSV and text forms, ramp times, time left), then RunSweep and
 * TSweepRun driving a simulated module through BoardOnSim. The module tests compare the exact
 * frames the simulator received, in order, so each velocity's rotate frames, its sample reads and
 * the closing Stop frames are all pinned. Several tests break a run off from a QTimer single shot.
 * They rely on the sweep's waits letting Qt timers fire. Every such path must still end with the
 * Stop frames, the motor at velocity 0 and, unless unplugged, the board open.
 */
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "BoardOnSim.h"
#include "board/Board.h"
#include "board/Sweep.h"
#include "link/ModuleParameters.h"
#include "sim/SimModule.h"
#include "support/Frames.h"

namespace {

// A read of one parameter as the sweep sends it for each sample: command kCmdGetParameter, the
// parameter as type and 0 as value.
ModuleCommand Get(uint8_t parameter)
{
    return Frame(kCmdGetParameter, parameter, 0);
}

// The three frames each velocity starts with, in the order the sweep must send them: the
// acceleration written, the stall stop turned off, then the rotate at the velocity.
std::vector<ModuleCommand> RotateFrames(int32_t acceleration, int32_t velocity)
{
    return {Set(kParAcceleration, acceleration), Set(kParStopOnStall, 0), Frame(kCmdRotate, 0, velocity)};
}

void Append(std::vector<ModuleCommand>& to, const std::vector<ModuleCommand>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// The last frames the module got are the Stop button's.
void ExpectEndsWithStop(const std::vector<ModuleCommand>& frames, int32_t acceleration)
{
    // StopFrames is taken as the last two frames; the assert keeps the iterator arithmetic below
    // from reaching before begin when fewer frames were sent.
    ASSERT_GE(frames.size(), 2u);
    const std::vector<ModuleCommand> tail(frames.end() - 2, frames.end());
    EXPECT_EQ(Hex(tail), Hex(StopFrames(acceleration)));
}

// Ramps of a few milliseconds between the small plan's velocities.
constexpr int32_t kSmallAcceleration = 100000;

// The plan most tests use: 1000, 2000 and 3000 pps, no settle wait and two samples each. A full
// run therefore sends 3 × (3 + 2 × 3) = 27 frames before its stop.
TSweepPlan SmallPlan()
{
    TSweepPlan plan;
    plan.from = 1000;
    plan.to = 3000;
    plan.steps = 3;
    plan.acceleration = kSmallAcceleration;
    plan.settleMs = 0;
    plan.samples = 2;
    return plan;
}

} // namespace

TEST(SweepPlan, VelocitiesRunEvenlyFromOneEndToTheOther)
{
    struct Row {
        int32_t from, to;
        int steps;
        std::vector<int32_t> velocities;
    };
    // From 0 to 10 in 4 steps the exact points are 0, 3.33, 6.67 and 10, rounded to the nearest
    // whole pps as 3 and 7. With a single step only from is used and to is never reached.
    const std::vector<Row> rows = {
        {1000, 3000, 3, {1000, 2000, 3000}},
        {3000, 1000, 3, {3000, 2000, 1000}},
        {0, 10, 4, {0, 3, 7, 10}},             // rounded to whole pps
        {-500, 500, 2, {-500, 500}},
        {1500, 9000, 1, {1500}},
        {-131000, 131000, 3, {-131000, 0, 131000}},
    };
    for (const Row& row : rows) {
        TSweepPlan plan;
        plan.from = row.from;
        plan.to = row.to;
        plan.steps = row.steps;
        EXPECT_EQ(SweepVelocities(plan), row.velocities) << row.from << ".." << row.to << " in " << row.steps;
    }
}

TEST(SweepPlan, AValueOutOfRangeIsNamed)
{
    struct Row {
        void (*spoil)(TSweepPlan&);
        const char* word;
    };
    // Each row spoils one field of a valid plan. The exception text must start with the field's
    // word, since rfind at position 0 is a prefix test. 131001 and -131001 are out of range, as
    // are a zero step count, acceleration or sample count and a negative settle time.
    const std::vector<Row> rows = {
        {[](TSweepPlan& p) { p.from = 131001; }, "from"},
        {[](TSweepPlan& p) { p.to = -131001; }, "to"},
        {[](TSweepPlan& p) { p.steps = 0; }, "steps"},
        {[](TSweepPlan& p) { p.acceleration = 0; }, "acceleration"},
        {[](TSweepPlan& p) { p.settleMs = -1; }, "settle"},
        {[](TSweepPlan& p) { p.samples = 0; }, "samples"},
    };
    // The unspoilt plan must pass, or every row below could fail for a reason other than its own
    // field.
    EXPECT_NO_THROW(CheckSweepPlan(SmallPlan()));
    for (const Row& row : rows) {
        TSweepPlan plan = SmallPlan();
        row.spoil(plan);
        try {
            CheckSweepPlan(plan);
            ADD_FAILURE() << row.word << ": accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()).rfind(row.word, 0), 0u) << e.what();
        }
    }
}

TEST(SweepPlan, AStepSumsUpItsSamples)
{
    // Each sample is {loadWatch, ampTrim, flags}. loadWatch 300..330 has mean 315 and deviations
    // ±15 and ±5, whose squares sum to 500; 500 / 4 = 125 and √125 = 11.1803 (dividing by 3 would
    // give 12.91). ampTrim averages (10 + 12 + 14 + 16) / 4 = 13.
    const TSweepRow row = SummariseSweepStep(2000, {{300, 10, 0x80}, {310, 12, 0x01}, {320, 14, 0x00}, {330, 16, 0}});
    EXPECT_EQ(row.velocity, 2000);
    EXPECT_EQ(row.lwMin, 300);
    EXPECT_EQ(row.lwMax, 330);
    EXPECT_DOUBLE_EQ(row.lwMean, 315.0);
    EXPECT_NEAR(row.lwStd, 11.1803, 1e-4);  // population deviation
    EXPECT_DOUBLE_EQ(row.atMean, 13.0);
    EXPECT_TRUE(row.flag) << "bit 0 of one sample is enough";
    // 0xFE has every bit set except bit 0, so the flag stays false; an empty sample list has
    // nothing to summarise and throws.
    EXPECT_FALSE(SummariseSweepStep(0, {{5, 1, 0xFE}}).flag) << "other flags are not the loadWatch flag";
    EXPECT_THROW(SummariseSweepStep(0, {}), std::invalid_argument);

    EXPECT_EQ(SweepCsvHeader(), "velocity,lw_min,lw_mean,lw_max,lw_std,at_mean,flag");
    // CSV and text use whole numbers for min and max, two decimals for means and deviation, and 1
    // or 0 for the flag. The flag's word in the text appears only when it is set.
    EXPECT_EQ(SweepCsvRow(row), "2000,300,315.00,330,11.18,13.00,1");
    EXPECT_EQ(SweepCsvRow(SummariseSweepStep(-7, {{0, 0, 0}})), "-7,0,0.00,0,0.00,0.00,0");
    EXPECT_EQ(SweepText(row), "2000 pps: loadWatch 300..330, mean 315.00, std 11.18; ampTrim 13.00; flag");
}

TEST(SweepPlan, RampsTakeTheChangeOverTheAcceleration)
{
    // Ramp time in ms is |to − from| × 1000 / acceleration: 2000 pps at 1000 pps/s is 2000 ms, and
    // 3000 to -1000 spans 4000 pps. 1 × 1000 / 3 = 333.3 is rounded up to 334. The widest span,
    // 262000 pps at 1, gives 262000000, which still fits an int32_t.
    EXPECT_EQ(SweepRampMs(0, 2000, 1000), 2000);
    EXPECT_EQ(SweepRampMs(3000, -1000, 1000), 4000) << "through standstill";
    EXPECT_EQ(SweepRampMs(1000, 1000, 1000), 0);
    EXPECT_EQ(SweepRampMs(0, 1, 3), 334) << "rounded up";
    EXPECT_EQ(SweepRampMs(-131000, 131000, 1), 262000000);
}

TEST(SweepPlan, TimeLeftCountsTheRampsSettleTimesAndExchanges)
{
    TSweepPlan plan;
    plan.from = 1000;
    plan.to = 5000;
    plan.steps = 5;  // 1000, 2000, 3000, 4000, 5000
    plan.acceleration = 1000;
    plan.settleMs = 500;
    plan.samples = 10;
    // Ramps: 1 s up to the first velocity, 1 s between each, 5 s down at the end.
    const double exchanges = 2.0 * 33;
    EXPECT_DOUBLE_EQ(SweepSecondsLeft(plan, 0, 0.0, 2.0), (5 * 1000 + 5 * (500 + exchanges) + 5000) / 1000.0);
    // Two steps took 3.2 s, 3 of them ramps and settle times: 100 ms of exchanges each.
    EXPECT_DOUBLE_EQ(SweepSecondsLeft(plan, 2, 3200.0), (3 * 1000 + 3 * (500 + 100) + 5000) / 1000.0);
    // With every step done nothing is left, not even the ramp down to rest.
    EXPECT_DOUBLE_EQ(SweepSecondsLeft(plan, 5, 9000.0), 0.0);
    // A run that went faster than planned counts no exchanges.
    EXPECT_DOUBLE_EQ(SweepSecondsLeft(plan, 2, 1000.0), (3 * 1000 + 3 * 500 + 5000) / 1000.0);
}

TEST(Sweep, SendsRotateSamplesAndStopInOrder)
{
    BoardOnSim b;
    // Every status read answers these fixed values, so every sample of every step is equal; 0x81
    // has bit 0 set, the bit the rows report as their flag.
    b.sim.OverrideStatus(kParLoadWatch, 400);
    b.sim.OverrideStatus(kParAmpTrim, 9);
    b.sim.OverrideStatus(kParFlags, 0x81);
    std::vector<TSweepRow> rows;
    RunSweep(b.board, SmallPlan(), [&](const TSweepRow& row) { rows.push_back(row); });

    std::vector<ModuleCommand> expected;
    // Built the way the sweep must send them: each velocity's rotate frames, then per sample one
    // read each of loadWatch, ampTrim and flags, in that order.
    for (int32_t v : {1000, 2000, 3000}) {
        Append(expected, RotateFrames(kSmallAcceleration, v));
        for (int i = 0; i < 2; ++i)
            Append(expected, {Get(kParLoadWatch), Get(kParAmpTrim), Get(kParFlags)});
    }
    Append(expected, StopFrames(kSmallAcceleration));
    Append(expected, {Get(kParFlags)});  // the flags pinned: standing still at once
    EXPECT_EQ(Hex(b.sim.Frames()), Hex(expected));
    ASSERT_EQ(rows.size(), 3u);
    // All samples equal, so min, mean and max are 400 and the deviation is 0.
    EXPECT_EQ(SweepCsvRow(rows[1]), "2000,400,400.00,400,0.00,9.00,1");
    EXPECT_EQ(b.board.ActualVelocity(), 0);
}

TEST(Sweep, EveryWayOutStopsTheMotor)
{
    // Each case breaks the sweep off during its second velocity.
    struct Row {
        const char* name;
        // Sets off one way of ending the sweep, either by flipping a flag the sweep polls or by
        // calling the board directly.
        void (*breakOff)(BoardOnSim& b, bool& cancel, bool& interrupt);
        // Tells whether the exception the sweep threw is the kind this case expects.
        bool (*expectedFailure)(const std::exception_ptr& e);
    };
    const std::vector<Row> rows = {
        {"cancel during the settle wait", [](BoardOnSim&, bool& cancel, bool&) { cancel = true; },
         &Is<ESweepCancelled>},
        {"interrupt (Ctrl+C) during the settle wait", [](BoardOnSim&, bool&, bool& interrupt) { interrupt = true; },
         &Is<EWaitInterrupted>},
        {"the wait called off (the window closes)", [](BoardOnSim& b, bool&, bool&) { b.board.CancelWait(); },
         &Is<EExchangeCancelled>},
    };
    for (const Row& row : rows) {
        BoardOnSim b;
        TSweepPlan plan = SmallPlan();
        // A 400 ms settle wait outlasts the 100 ms timer armed at the first row, so each break-off
        // lands inside the second velocity's wait.
        plan.settleMs = 400;
        bool cancel = false;
        bool interrupt = false;
        // The board consults this check while it waits; it returns the flag the interrupt case
        // sets.
        b.board.SetInterruptCheck([&] { return interrupt; });
        int rowsSeen = 0;
        std::exception_ptr failure;
        try {
            RunSweep(
                b.board, plan,
                [&](const TSweepRow&) {
                    // Armed only at the first row, so each case breaks off exactly once and at a
                    // known point.
                    if (++rowsSeen == 1)
                        QTimer::singleShot(100, [&] { row.breakOff(b, cancel, interrupt); });
                },
                [&] { return !cancel; });
        } catch (...) {
            failure = std::current_exception();
        }
        // Each way out must throw its own exception type after one row. It must end with the Stop
        // frames and velocity 0 and keep the board open: the break-off ends the run, not the
        // connection.
        EXPECT_TRUE(failure && row.expectedFailure(failure)) << row.name;
        EXPECT_EQ(rowsSeen, 1) << row.name;
        ExpectEndsWithStop(b.sim.Frames(), kSmallAcceleration);
        EXPECT_EQ(b.board.ActualVelocity(), 0) << row.name;
        EXPECT_TRUE(b.board.IsOpen()) << row.name;
    }
}

TEST(Sweep, AFailedExchangeStopsTheMotorAndNamesTheRequest)
{
    BoardOnSim b;
    // The reply to the ampTrim read, the second read of the first sample, is held back, so the
    // exchange runs out mid-sweep.
    b.sim.HoldReplyTo(kCmdGetParameter, kParAmpTrim);
    // Held past the limit: the request fails, the late reply comes with the stop.
    QTimer::singleShot(1500, [&] { b.sim.ReleaseReply(); });
    try {
        RunSweep(b.board, SmallPlan(), nullptr);
        ADD_FAILURE() << "no failure";
    } catch (const EPortLost&) {
        ADD_FAILURE() << "the port is still there";
    } catch (const EBoardNotResponding& e) {
        // The failure names the parameter of the request that went unanswered.
        EXPECT_EQ(e.Type(), kParAmpTrim);
    }
    ExpectEndsWithStop(b.sim.Frames(), kSmallAcceleration);
    EXPECT_EQ(b.board.ActualVelocity(), 0);
}

TEST(Sweep, AnUnplugEndsTheSweepAtOnce)
{
    BoardOnSim b;
    b.board.SetInterruptCheck([] { return false; });
    TSweepPlan plan = SmallPlan();
    // A 5000 ms settle wait with the unplug at 100 ms. Ending in under 1000 ms shows the wait
    // noticed the lost port instead of running out its time.
    plan.settleMs = 5000;
    QTimer::singleShot(100, [&] { b.sim.ClosePeer(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(RunSweep(b.board, plan, nullptr), EPortLost);
    EXPECT_LT(clock.elapsed(), 1000) << "the settle wait ran on after the unplug";
}

TEST(Sweep, ARunLeftUnfinishedStopsTheMotorWhenItGoes)
{
    BoardOnSim b;
    {
        // Built in an inner scope so its destructor runs at the brace; the frames are cleared just
        // before, so only what the destructor sends is left to compare.
        TSweepRun run(b.board, SmallPlan());
        TSweepRow row;
        ASSERT_TRUE(run.Next(row));
        EXPECT_EQ(run.Done(), 1);
        EXPECT_EQ(b.board.ActualVelocity(), 1000) << "still turning at the velocity measured";
        b.sim.ClearFrames();
    }
    EXPECT_EQ(Hex(b.sim.Frames()), Hex(StopFrames(kSmallAcceleration)));

    // A finished run sends nothing more, and a second Next does nothing.
    b.sim.ClearFrames();
    TSweepRun run(b.board, SmallPlan());
    TSweepRow row;
    // Next returns false once the last velocity has been measured and the stop sent.
    while (run.Next(row)) {
    }
    EXPECT_TRUE(run.Finished());
    const size_t sent = b.sim.Frames().size();
    // A second Next after finishing must neither return a row nor send a frame.
    EXPECT_FALSE(run.Next(row));
    EXPECT_EQ(b.sim.Frames().size(), sent);

    b.board.Close();
    // A run cannot start on a closed board: the constructor throws ENotOpen.
    EXPECT_THROW(TSweepRun(b.board, SmallPlan()), ENotOpen);
}

TEST(Sweep, AModuleThatFallsSilentIsStillSentTheStop)
{
    BoardOnSim b;
    TSweepPlan plan = SmallPlan();
    plan.settleMs = 300;
    QTimer::singleShot(100, [&] { b.sim.SetSilent(true); });
    EXPECT_THROW(RunSweep(b.board, plan, nullptr), EBoardNotResponding);
    // The deceleration's write went unanswered; the stop goes out all the same.
    ExpectEndsWithStop(b.sim.Frames(), kSmallAcceleration);
}

TEST(Sweep, TheLastStopGoesOutWhenItsDecelerationWriteIsUnanswered)
{
    BoardOnSim b;
    // Silent from the last stop's deceleration write on: 3 velocities of 3
    // rotate frames and 2 x 3 samples each come first.
    int ended = 0;
    const auto previous = b.board.Exchange().OnIdle;
    b.board.Exchange().OnIdle = [&] {
        previous();
        if (++ended == 27)
            b.sim.SetSilent(true);
    };
    try {
        RunSweep(b.board, SmallPlan(), nullptr);
        ADD_FAILURE() << "a sweep whose stop went unanswered passed for done";
    } catch (const EBoardNotResponding& e) {
        EXPECT_EQ(e.Command(), kCmdSetParameter);
        EXPECT_EQ(e.Type(), kParAcceleration);
    }
    ASSERT_EQ(b.sim.Frames().size(), 29u);
    ExpectEndsWithStop(b.sim.Frames(), kSmallAcceleration);
    EXPECT_EQ(b.board.ActualVelocity(), 0);
}

TEST(Sweep, ClosingTheBoardStopsARunFirstAndARunMayOutliveItsBoard)
{
    BoardOnSim b;
    TSweepRun run(b.board, SmallPlan());
    TSweepRow row;
    ASSERT_TRUE(run.Next(row));
    b.sim.ClearFrames();
    // Closing the board stops the unfinished run first, with exactly the Stop frames, and that
    // run's Next then returns false rather than throwing.
    b.board.Close();
    EXPECT_EQ(Hex(b.sim.Frames()), Hex(StopFrames(kSmallAcceleration)));
    EXPECT_FALSE(run.Next(row));

    // A second board on the same simulator, held by a unique_ptr so it can be destroyed while its
    // run lives on.
    auto board = std::make_unique<TBoard>();
    ASSERT_TRUE(board->Open(b.sim.DevicePath()));
    auto orphan = std::make_unique<TSweepRun>(*board, SmallPlan());
    ASSERT_TRUE(orphan->Next(row));
    b.sim.ClearFrames();
    // Destroying the board sends the run's Stop frames; afterwards the run may not touch the
    // destroyed board, so Next throws ENotOpen.
    board.reset();
    EXPECT_EQ(Hex(b.sim.Frames()), Hex(StopFrames(kSmallAcceleration)));
    EXPECT_THROW(orphan->Next(row), ENotOpen);
    orphan.reset();  // nothing left to stop, nothing touched
}

TEST(Sweep, EachVelocityIsMeasuredOnceTheRampHasReachedIt)
{
    BoardOnSim b;
    TSweepPlan plan;
    plan.from = 2000;
    plan.to = 4000;
    plan.steps = 2;
    plan.acceleration = 5000;  // 400 ms ramps
    plan.settleMs = 50;
    plan.samples = 1;
    TSweepRun run(b.board, plan);
    TSweepRow row;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(run.Next(row));
    // 0 to 2000 pps at 5000 pps/s takes 400 ms, plus the 50 ms settle, so the first row takes at
    // least 450 ms.
    EXPECT_GE(clock.elapsed(), 400 + 50);
    EXPECT_EQ(b.sim.ActualVelocity(), 2000) << "sampled at the velocity, not on the ramp";
    clock.restart();
    ASSERT_TRUE(run.Next(row));
    // 2000 to 4000 pps is another 400 ms and 50 ms settle, then 4000 to 0 at 5000 pps/s takes 800
    // ms before the run ends.
    EXPECT_GE(clock.elapsed(), 400 + 50 + 800) << "the second ramp, then the ramp down to standstill";
    EXPECT_EQ(b.sim.ActualVelocity(), 0) << "the run ends with the motor at rest";
    const std::vector<ModuleCommand> frames = b.sim.Frames();
    // Locates the Stop frame; at least one frame must follow it, and every one after it must be a
    // flags read.
    const auto stop = std::find(frames.begin(), frames.end(), Frame(kCmdStop, 0, 0));
    ASSERT_NE(stop, frames.end());
    ASSERT_GE(frames.end() - stop, 2);
    for (auto it = stop + 1; it != frames.end(); ++it)
        EXPECT_EQ(Hex({*it}), Hex({Get(kParFlags)})) << "only the flags are read while it stops";
}

TEST(Sweep, TheWaitForStandstillEndsAfterTheRampDownAndItsSlack)
{
    BoardOnSim b;
    // Flags that never report standstill, so only the time limit ends the wait.
    b.sim.OverrideStatus(kParFlags, 0);  // never standing still
    TSweepPlan plan = SmallPlan();
    // One velocity of 10000 pps. The ramp down at 20000 pps/s takes 500 ms, so the wait ends no
    // sooner than 500 ms plus kSweepStandstillSlackMs, and the 5000 ms upper bound shows it does
    // end.
    plan.from = plan.to = 10000;
    plan.steps = 1;
    plan.acceleration = 20000;  // 500 ms down
    QElapsedTimer clock;
    clock.start();
    RunSweep(b.board, plan, nullptr);
    EXPECT_GE(clock.elapsed(), 500 + kSweepStandstillSlackMs);
    EXPECT_LT(clock.elapsed(), 500 + kSweepStandstillSlackMs + 5000);
}
