/*
 * Checks the simulated load-watch reading against cases worked out by hand. Inputs builds a
 * TLoadInputs. LoadWatchReading turns it and a jitter term into a value and a stall flag.
 * HoldableLoad gives the load a current scale can hold at a velocity. TLoadJitter supplies seeded
 * jitter. Table tests pin single readings, and Sweep steps the velocity the way a board would to
 * find where the reading peaks and where the stall flag first sets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "sim/LoadModel.h"

namespace {

// cs and lwt are stored as currentScale and threshold; filter stays false unless a caller passes
// it.
TLoadInputs Inputs(int32_t velocity, int32_t cs, int32_t lwt, double load, bool filter = false)
{
    TLoadInputs in;
    in.velocity = velocity;
    in.currentScale = cs;
    in.threshold = lwt;
    in.load = load;
    in.filter = filter;
    return in;
}

// The cases worked out by hand from the formula in qrxm-sim(1).
TEST(LoadModel, ReadingFollowsTheDocumentedFormula)
{
    // Each row carries a name, so a failing expectation reports which case broke.
    const struct {
        const char* name;
        TLoadInputs in;
        int32_t value;
        bool flag;
    } rows[] = {
        {"standstill", Inputs(0, 16, 0, 0), kStandstillLoadWatch, false},
        {"standstill measures no load", Inputs(0, 0, 63, 500), kStandstillLoadWatch, false},
        {"half the back-EMF, no load", Inputs(5000, 31, 0, 0), 512, false},
        {"direction does not count", Inputs(-5000, 31, 0, 0), 512, false},
        {"LWT 10 lowers by 80", Inputs(5000, 31, 10, 0), 432, false},
        {"LWT -64 saturates", Inputs(5000, 31, -64, 0), kLoadWatchMax, false},
        {"LWT beyond its field is 63", Inputs(5000, 31, 100, 0), 8, false},
        {"half the holdable load", Inputs(40000, 31, 0, 25), 455, false},
        {"half the current, half the load", Inputs(40000, 15, 0, 12.5), 455, false},
        {"only five bits of CS", Inputs(40000, 63, 0, 25), 455, false},
        {"load the current just holds", Inputs(40000, 31, 0, 50), 0, true},
        {"half the current cannot hold it", Inputs(40000, 15, 0, 25), 0, true},
        {"threshold level just above 0", Inputs(2000, 31, 36, 0), 4, false},
        {"threshold level below 0", Inputs(2000, 31, 37, 0), 0, true},
    };
    for (const auto& row : rows) {
        // Zero jitter makes every reading exact. The rows imply 8 counts per LWT step: 512 - 10·8
        // = 432, LWT 100 acts as 63 giving 512 - 504 = 8, and at 2000 pps LWT 36 leaves 4 while 37
        // would go to -4, which reads 0 with the flag.
        const TLoadWatch lw = LoadWatchReading(row.in, 0);
        EXPECT_EQ(lw.value, row.value) << row.name;
        EXPECT_EQ(lw.flag, row.flag) << row.name;
    }
}

TEST(LoadModel, JitterKeepsTheReadingInRangeAndNeverMakesAStall)
{
    const struct {
        TLoadInputs in;
        int jitter;
        int32_t value;
    } rows[] = {
        {Inputs(2000, 31, 36, 0), -kJitter, 1},                 // level 4
        {Inputs(5000, 31, -64, 0), kJitter, kLoadWatchMax},     // level 1024
        {Inputs(0, 16, 0, 0), kJitter, kStandstillLoadWatch + kJitter},
        {Inputs(5000, 31, 0, 0), -7, 505},
    };
    // A negative jitter may bring level 4 down to 1 but not to 0, so jitter alone never raises the
    // flag; at the top the reading stays at kLoadWatchMax.
    for (const auto& row : rows) {
        const TLoadWatch lw = LoadWatchReading(row.in, row.jitter);
        EXPECT_EQ(lw.value, row.value) << row.jitter;
        EXPECT_FALSE(lw.flag);
    }
    // Load 60 is above the 50 that CS 31 holds at 40000 pps, so this is a real stall and reads 0
    // even with positive jitter.
    EXPECT_EQ(LoadWatchReading(Inputs(40000, 31, 0, 60), kJitter).value, 0);
}

TEST(LoadModel, HoldableLoadFallsWithVelocityAndRisesWithCurrent)
{
    EXPECT_DOUBLE_EQ(HoldableLoad(31, 0), 100.0);
    EXPECT_DOUBLE_EQ(HoldableLoad(15, 0), 50.0);
    // Holdable load halves at 40000 pps, and the sign of the velocity does not count.
    EXPECT_DOUBLE_EQ(HoldableLoad(31, 40000), 50.0);
    EXPECT_DOUBLE_EQ(HoldableLoad(31, -40000), 50.0);
    EXPECT_LT(HoldableLoad(31, 100000), HoldableLoad(31, 50000));
}

// A velocity sweep as the board runs it: below the stall the reading rises
// and then bends down toward 0; from the stall on it is 0 with the flag. A
// higher LWT brings the 0 earlier.
struct TKnee {
    int32_t peakVelocity = 0;
    int32_t firstFlagged = 0;
};

TKnee Sweep(int32_t lwt, double load)
{
    std::vector<std::pair<int32_t, TLoadWatch>> rows;
    // 120 readings at CS 16, from 1000 to 120000 pps in steps of 1000.
    for (int32_t v = 1000; v <= 120000; v += 1000)
        rows.emplace_back(v, LoadWatchReading(Inputs(v, 16, lwt, load), 0));
    size_t peak = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].second.value > rows[peak].second.value)
            peak = i;
    TKnee knee;
    knee.peakVelocity = rows[peak].first;
    for (size_t i = peak; i < rows.size(); ++i) {
        if (knee.firstFlagged == 0 && rows[i].second.flag)
            knee.firstFlagged = rows[i].first;
        // Past the first flagged row every later row must also be flagged: once stalled, a faster
        // sweep never recovers.
        if (knee.firstFlagged != 0) {
            EXPECT_TRUE(rows[i].second.flag) << "the flag stays set past the knee, at " << rows[i].first;
        }
    }
    return knee;
}

TEST(LoadModel, SweepShowsAKneeThatLwtMoves)
{
    // Without a load the reading only rises.
    int32_t last = 0;
    for (int32_t v = 1000; v <= 120000; v += 1000) {
        const int32_t value = LoadWatchReading(Inputs(v, 16, 0, 0), 0).value;
        EXPECT_GE(value, last) << v;
        last = value;
    }

    // CS 16 holds 53.1 % at standstill, so 30 % stalls at 30833 pps.
    const TKnee plain = Sweep(0, 30);
    EXPECT_GT(plain.peakVelocity, 1000);
    // With 1000 pps steps, a stall at 30833 pps first shows at the 31000 row.
    EXPECT_EQ(plain.firstFlagged, 31000);
    const TKnee strict = Sweep(20, 30);
    EXPECT_LT(strict.firstFlagged, plain.firstFlagged);
    EXPECT_GT(strict.firstFlagged, strict.peakVelocity);
    // A heavier load stalls sooner.
    EXPECT_LT(Sweep(0, 40).firstFlagged, plain.firstFlagged);
}

TEST(LoadModel, JitterRepeatsBySeedAndShrinksWithTheFilter)
{
    TLoadJitter a(7), b(7), c(8);
    std::vector<int> first, second, other;
    for (int i = 0; i < 200; ++i) {
        // The same seed must give the same 200 values, and a different seed must give a different
        // sequence.
        first.push_back(a.Next(false));
        second.push_back(b.Next(false));
        other.push_back(c.Next(false));
    }
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);

    for (const bool filter : {false, true}) {
        const int amplitude = filter ? kFilteredJitter : kJitter;
        TLoadJitter jitter(1);
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i)
            seen.insert(jitter.Next(filter));
        EXPECT_EQ(*seen.begin(), -amplitude) << filter;
        EXPECT_EQ(*seen.rbegin(), amplitude) << filter;
        // Over 2000 draws every integer from -amplitude to amplitude turns up, and nothing outside
        // it.
        EXPECT_EQ(seen.size(), static_cast<size_t>(2 * amplitude + 1)) << filter;
    }
}

} // namespace
