/*
 * Checks the helpers behind the sweep chart, legend, run list and window placement. Each test
 * feeds a table of inputs and compares against exact expected results. Rows and runs are built by
 * two local helpers, and every case prints its name or inputs on failure.
 */
#include <gtest/gtest.h>

#include "app/sweep/SweepChart.h"
#include "app/sweep/SweepLegend.h"
#include "app/sweep/SweepRuns.h"
#include "toolkit/WindowPlacement.h"

#include <cmath>
#include <stdexcept>

namespace {

// lwStd defaults to 0, which the CSV then writes as 0.00.
TSweepRow Row(int32_t velocity, int32_t lwMin, double lwMean, int32_t lwMax, double atMean, bool flag,
              double lwStd = 0.0)
{
    TSweepRow r;
    r.velocity = velocity;
    r.lwMin = lwMin;
    r.lwMean = lwMean;
    r.lwMax = lwMax;
    r.lwStd = lwStd;
    r.atMean = atMean;
    r.flag = flag;
    return r;
}

// The legend and CSV tests pass settings as {lwt, sfilt, cs}, in that order, as their expected
// texts show.
TSweepRunRecord RunOf(int number, std::vector<TSweepRow> rows, bool visible = true, TSweepSettings settings = {})
{
    TSweepRunRecord r;
    r.number = number;
    r.rows = std::move(rows);
    r.visible = visible;
    r.settings = settings;
    return r;
}

} // namespace

TEST(SweepChart, SeriesBandAndMarksFollowTheRows)
{
    // A knee: the minimum reaches 0 at 3000 without the flag, the flag fires
    // at 4000 with a minimum above 0; 1000 and 2000 are unmarked.
    const std::vector<TSweepRow> rows = {Row(1000, 300, 320.5, 340, 12.0, false),
                                         Row(2000, 150, 200.0, 260, 14.5, false),
                                         Row(3000, 0, 40.25, 90, 20.0, false), Row(4000, 5, 9.0, 12, 31.0, true)};
    const TSweepSeries s = SweepSeries(rows);
    EXPECT_EQ(s.mean, (QList<QPointF>{{1000, 320.5}, {2000, 200.0}, {3000, 40.25}, {4000, 9.0}}));
    EXPECT_EQ(s.low, (QList<QPointF>{{1000, 300}, {2000, 150}, {3000, 0}, {4000, 5}}));
    EXPECT_EQ(s.high, (QList<QPointF>{{1000, 340}, {2000, 260}, {3000, 90}, {4000, 12}}));
    EXPECT_EQ(s.ampTrim, (QList<QPointF>{{1000, 12.0}, {2000, 14.5}, {3000, 20.0}, {4000, 31.0}}));
    // A mark sits at (velocity, lwMin) for each row whose minimum is 0 or whose flag is set: 3000
    // is marked by its minimum and 4000 by its flag.
    EXPECT_EQ(s.marks, (QList<QPointF>{{3000, 0}, {4000, 5}}));
    EXPECT_FALSE(s.oneVelocity);
    // No rows give empty series and do not count as one velocity.
    EXPECT_TRUE(SweepSeries({}).mean.isEmpty());
    EXPECT_FALSE(SweepSeries({}).oneVelocity);
}

// Steps = 1, or From = To: no line can be seen, the points are dotted.
TEST(SweepChart, OneVelocityIsToldApart)
{
    // Three rows at -700 count as one velocity even though their loads differ, while 2000 and 2001
    // already count as two.
    const struct {
        const char* name;
        std::vector<TSweepRow> rows;
        bool one;
    } cases[] = {
        {"one step", {Row(2000, 10, 12, 14, 3, false)}, true},
        {"From = To", {Row(-700, 1, 2, 3, 0, false), Row(-700, 1, 5, 9, 0, false), Row(-700, 0, 1, 2, 0, true)}, true},
        {"two velocities", {Row(2000, 1, 2, 3, 0, false), Row(2001, 1, 2, 3, 0, false)}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SweepSeries(c.rows).oneVelocity, c.one) << c.name;
}

TEST(SweepChart, AxesCoverTheVisibleRunsOnly)
{
    struct Case {
        const char* name;
        std::vector<TSweepRunRecord> runs;
        double vMin, vMax, lwMax;
    };
    // The load-watch maximum goes to the next multiple of 200 above the highest visible lwMax: 340
    // gives 400, 400 gives 600, and 40 and 10 give 200. A single velocity v widens to v±100, and 0
    // widens to ±50. With no visible row, both axes fall back to 0..1000.
    const std::vector<Case> cases = {
        {"nothing yet", {}, 0, 1000, 1000},
        {"a run without rows", {RunOf(1, {})}, 0, 1000, 1000},
        {"one run", {RunOf(1, {Row(1000, 0, 1, 340, 0, false), Row(5000, 0, 1, 99, 0, false)})}, 1000, 5000, 400},
        {"a maximum on a multiple of 200 goes one up", {RunOf(1, {Row(-2000, 0, 1, 400, 0, false), Row(-100, 0, 1, 3, 0, false)})},
         -2000, -100, 600},
        {"a hidden run counts for nothing",
         {RunOf(1, {Row(100, 0, 1, 1023, 0, false), Row(9000, 0, 1, 0, 0, false)}, false),
          RunOf(2, {Row(2000, 0, 1, 40, 0, false), Row(3000, 0, 1, 0, 0, false)})},
         2000, 3000, 200},
        {"one velocity is widened", {RunOf(1, {Row(2000, 0, 1, 10, 0, false)})}, 1900, 2100, 200},
        {"zero alone is widened too", {RunOf(1, {Row(0, 0, 0, 0, 0, true)})}, -50, 50, 200},
        {"all hidden", {RunOf(1, {Row(2000, 0, 1, 10, 0, false)}, false)}, 0, 1000, 1000},
    };
    for (const Case& c : cases) {
        const TSweepAxes a = SweepAxes(c.runs);
        EXPECT_EQ(a.velocityMin, c.vMin) << c.name;
        EXPECT_EQ(a.velocityMax, c.vMax) << c.name;
        EXPECT_EQ(a.loadWatchMax, c.lwMax) << c.name;
        // The amp-trim axis stays at 32 whatever the rows hold.
        EXPECT_EQ(a.ampTrimMax, 32.0) << c.name;
    }
}

// The interval is the smallest of 1, 2 or 5 times a power of ten that is at least span/most. For
// example, 600/5 = 120 gives 200, 1200/5 = 240 gives 500, and 0.3/5 = 0.06 gives 0.1. A span of 0
// or less, or a most of 0, gives 1.
TEST(SweepChart, TickIntervalsAreRoundWhateverTheSpan)
{
    const struct {
        double span;
        int most;
        double interval;
    } rows[] = {
        {400, 5, 100}, {600, 5, 200}, {1000, 5, 200}, {1200, 5, 500}, {1400, 5, 500},
        {32, 4, 10}, {38000, 5, 10000}, {0.3, 5, 0.1}, {0, 5, 1}, {-5, 5, 1}, {100, 0, 1},
    };
    for (const auto& row : rows)
        EXPECT_DOUBLE_EQ(RoundTickInterval(row.span, row.most), row.interval) << row.span << " in " << row.most;
}

// Straight-line distance in RGB: black and white, at opposite corners, lie 255·√3 ≈ 441.7 apart.
double ColourDistance(const QColor& a, const QColor& b)
{
    return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
}

// Contrast against white, as for text: lines on the white plot must stand out.
double ContrastOnWhite(const QColor& c)
{
    // Turns an 8-bit channel into linear light: 255 gives 1 and 0 gives 0, and values up to
    // 0.04045 are scaled linearly.
    const auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    const double l = 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
    // White's luminance is 1, so the ratio is 1.05/(l+0.05): black gives 21 and white gives 1.
    return 1.05 / (l + 0.05);
}

TEST(SweepChart, TwelveRunsDifferInColourAndMark)
{
    // Every pair of distinct styles must lie at least 70 apart in RGB and must not share both
    // marker shape and size. Each colour must also reach a ratio of 3 against white.
    for (int a = 1; a <= kSweepDistinctRuns; ++a) {
        const TSweepRunStyle sa = SweepRunStyle(a);
        EXPECT_GE(ContrastOnWhite(sa.colour), 3.0) << "run " << a << " on a white plot";
        for (int b = a + 1; b <= kSweepDistinctRuns; ++b) {
            const TSweepRunStyle sb = SweepRunStyle(b);
            EXPECT_GE(ColourDistance(sa.colour, sb.colour), 70.0) << "runs " << a << " and " << b;
            EXPECT_FALSE(sa.marker == sb.marker && sa.markerSize == sb.markerSize) << "runs " << a << " and " << b;
        }
        // Neighbours: one mark fits inside the other's ring, and their shapes differ.
        const TSweepRunStyle next = SweepRunStyle(a + 1);
        // For the last distinct run, a+1 already lies past the distinct set, so that neighbour
        // comes from the repeating styles.
        EXPECT_NE(sa.markerSize, next.markerSize) << a;
        EXPECT_NE(sa.marker, next.marker) << a;
    }
    // Then the styles come round again, for any run number.
    EXPECT_EQ(SweepRunStyle(kSweepDistinctRuns + 3).colour, SweepRunStyle(3).colour);
    EXPECT_EQ(SweepRunStyle(kSweepDistinctRuns + 3).marker, SweepRunStyle(3).marker);
    // Run 0 takes the style of the last distinct run, as if run numbers were counted round from 1.
    EXPECT_EQ(SweepRunStyle(0).colour, SweepRunStyle(kSweepDistinctRuns).colour);
}

// Columns as many as fit, never none; rows enough for every entry.
TEST(SweepLegend, GridWrapsEntriesOntoMoreRows)
{
    // Columns are as many entries plus spacing as fit: 632 = 3·200 + 2·16 holds three, while 600
    // holds only two. The column count never exceeds the entry count (two entries in 2000 give two
    // columns) and never drops below 1, even at width -5. Rows are count/columns rounded up, so
    // five entries in two columns need three rows.
    const struct {
        int count, entry, width, spacing;
        int columns, rows;
    } cases[] = {
        {0, 200, 600, 16, 1, 0},  {1, 200, 600, 16, 1, 1}, {4, 200, 600, 16, 2, 2},  {4, 200, 632, 16, 3, 2},
        {12, 200, 632, 16, 3, 4}, {12, 200, 100, 16, 1, 12}, {2, 200, 2000, 16, 2, 1}, {5, 200, 416, 16, 2, 3},
        {3, 0, 50, 0, 3, 1},      {3, 200, -5, 16, 1, 3},
    };
    for (const auto& c : cases) {
        const TLegendGrid grid = SweepLegendGrid(c.count, c.entry, c.width, c.spacing);
        EXPECT_EQ(grid.columns, c.columns) << c.count << " of " << c.entry << " in " << c.width;
        EXPECT_EQ(grid.rows, c.rows) << c.count << " of " << c.entry << " in " << c.width;
    }
}

TEST(SweepRuns, LegendNamesTheRunAndItsSettings)
{
    // The settings print as LWT, then SFILT on or off, then CS.
    EXPECT_EQ(SweepLegendText(RunOf(2, {}, true, {5, false, 20})), QStringLiteral("Run 2: LWT 5, SFILT off, CS 20"));
    EXPECT_EQ(SweepLegendText(RunOf(11, {}, true, {-64, true, 0})), QStringLiteral("Run 11: LWT -64, SFILT on, CS 0"));
}

TEST(SweepRuns, CsvLeadsEachRowWithItsRun)
{
    // Run 2 has no rows, so it adds no line; run 3 is hidden but is written all the same.
    const std::vector<TSweepRunRecord> runs = {
        RunOf(1, {Row(1000, 300, 320.5, 340, 12.0, false, 4.1), Row(2000, 0, 3.333, 9, 31.0, true)}, true, {5, false, 20}),
        RunOf(2, {}, true, {0, true, 31}),   // cancelled before its first row
        RunOf(3, {Row(-500, 7, 7.0, 7, 0.0, false)}, false, {-3, true, 8}),  // hidden: written all the same
    };
    // Means, deviation and amp trim are written with two decimals (3.333 becomes 3.33), while
    // integers and the 0/1 flag are written as they are. The header is written even when there are
    // no runs.
    EXPECT_EQ(SweepRunsCsv(runs),
              QByteArray("run,lwt,sfilt,cs,velocity,lw_min,lw_mean,lw_max,lw_std,at_mean,flag\n"
                         "1,5,0,20,1000,300,320.50,340,4.10,12.00,0\n"
                         "1,5,0,20,2000,0,3.33,9,0.00,31.00,1\n"
                         "3,-3,1,8,-500,7,7.00,7,0.00,0.00,0\n"));
    EXPECT_EQ(SweepRunsCsv({}), QByteArray("run,lwt,sfilt,cs,velocity,lw_min,lw_mean,lw_max,lw_std,at_mean,flag\n"));
}

TEST(SweepRuns, TimeLeftIsRoundedUp)
{
    // Seconds round up to whole ones, and negative values count as 0. From 60 on, the text shows
    // minutes with two-digit seconds: 125.5 rounds to 126, which is 2 min 06 s.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0.0, "About 0 s left"}, {0.2, "About 1 s left"},         {59.0, "About 59 s left"},
                 {60.0, "About 1 min 00 s left"}, {125.5, "About 2 min 06 s left"}, {-3.0, "About 0 s left"}};
    for (const auto& c : cases)
        EXPECT_EQ(SweepTimeLeftText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(SweepRuns, StartsQuestionNamesTheVelocitiesTheMotorTurnsAt)
{
    TSweepPlan plan;
    plan.from = 2000;
    plan.to = 20000;
    plan.steps = 10;
    // Several steps between different ends name both ends; one step, or equal ends even with 5
    // steps, name a single velocity.
    EXPECT_EQ(SweepStartQuestion(plan), QStringLiteral("The motor will turn at velocities from 2000 to 20000. Start?"));
    plan.steps = 1;
    EXPECT_EQ(SweepStartQuestion(plan), QStringLiteral("The motor will turn at a velocity of 2000. Start?"));
    plan.steps = 5;
    plan.to = 2000;
    EXPECT_EQ(SweepStartQuestion(plan), QStringLiteral("The motor will turn at a velocity of 2000. Start?"));
}

TEST(SweepPlan, TheWindowNamesAValueByItsFieldsCaption)
{
    TSweepPlan plan;
    plan.steps = 0;
    try {
        // The captions follow the plan's fields in order, so the message names Steps by its
        // caption; 0 lies outside 1 to 1000.
        CheckSweepPlan(plan, {"From", "To", "Steps", "Acceleration", "Settle time", "Samples per step"});
        ADD_FAILURE() << "no message";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Steps must lie between 1 and 1000, not 0.");
    }
}

// A 1366x768 screen at scale 2 has 683x384 logical pixels; a frame of 10
// by 30. Cases: room on the right, only on the left, none (the side with
// more room, clamped), and a wanted size larger than the screen.
TEST(WindowPlacement, BesideTheMainWindowAndWithinTheScreen)
{
    // The frame adds 5 on the left, right and bottom and 25 on top, 10 by 30 in all, as the
    // containment check spells out.
    const QSize frame(10, 30);
    const struct {
        const char* name;
        QRect available;
        QRect mainFrame;
        QSize wanted;
        QRect expected;
    } cases[] = {
        {"room on the right", QRect(0, 0, 1600, 1000), QRect(100, 100, 548, 340), QSize(900, 560),
         QRect(648 + 5, 100 + 25, 900, 560)},
        {"room on the left only", QRect(0, 0, 1600, 1000), QRect(1000, 100, 548, 340), QSize(900, 560),
         QRect(1000 - 910 + 5, 125, 900, 560)},
        {"no room: the wider side, clamped", QRect(0, 0, 1366, 768), QRect(409, 214, 548, 340), QSize(980, 560),
         QRect(1366 - 990 + 5, 768 - 590 + 25, 980, 560)},
        {"scale 2: fits the screen with its frame", QRect(0, 0, 683, 384), QRect(67, 22, 548, 340), QSize(980, 560),
         QRect(5, 25, 673, 354)},
    };
    // Right: the main frame ends at 100+548 = 648, so the window starts at 653, 125. Left: the
    // wanted 900 plus the frame's 10 is taken off 1000. Clamped: the outer 990 by 590 is pushed
    // against the right and bottom of 1366 by 768. Scale 2: the size shrinks to 683-10 by 384-30.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPlacementInput in{c.available, c.mainFrame, c.wanted, QSize(300, 200), frame};
        const QRect got = PlaceBeside(in);
        EXPECT_EQ(got, c.expected);
        EXPECT_TRUE(c.available.contains(got.adjusted(-5, -25, 5, 5))) << "frame and all on the screen";
    }
}
