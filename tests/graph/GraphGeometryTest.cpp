/*
 * Checks the graph's sample history and the geometry that places its traces, bands, grid and scale
 * on the bitmap. TGraphHistory has 422 slots, indices 0..421. It fills from index 1, with TimeStep
 * counting samples, then shifts both lines left so the newest stays at 421. The geometry tests pin
 * the row each value maps to, the current and load-watch bands in their fixed columns, the 7-pixel
 * grid, the number of trace points and the scale label rows.
 */
#include <gtest/gtest.h>

#include "monitor/GraphGeometry.h"
#include "monitor/GraphHistory.h"

using namespace graph;

// Index 0 keeps its zero start while the history fills, and TimeStep equals the number of samples
// up to 421.
TEST(GraphHistory, FillsFromIndexOneThenScrolls)
{
    TGraphHistory h;
    for (uint32_t n = 1; n <= 421; ++n) {
        h.Append(static_cast<uint16_t>(1000 + n), static_cast<uint8_t>(n));
        ASSERT_EQ(h.TimeStep, n);
    }
    EXPECT_EQ(h.LWLine[0], 0);
    EXPECT_EQ(h.ATLine[0], 0);
    for (uint32_t i = 1; i <= 421; ++i) {
        ASSERT_EQ(h.LWLine[i], 1000 + i) << i;
        ASSERT_EQ(h.ATLine[i], static_cast<uint8_t>(i)) << i;
    }

    // The 422nd sample shifts both lines: the 1st sample is now at index 0.
    h.Append(5000, 200);
    EXPECT_EQ(h.TimeStep, 421u);
    EXPECT_EQ(h.LWLine[0], 1001);
    EXPECT_EQ(h.ATLine[0], 1);
    EXPECT_EQ(h.LWLine[420], 1421);
    EXPECT_EQ(h.ATLine[420], static_cast<uint8_t>(421));
    EXPECT_EQ(h.LWLine[421], 5000);
    EXPECT_EQ(h.ATLine[421], 200);
}

// After 3000 samples the slots hold samples 2579..3000 in order, since 3000 − 421 = 2579 sits at
// index 0.
TEST(GraphHistory, LongRunKeepsTheNewest422InOrder)
{
    TGraphHistory h;
    const uint32_t total = 3000;
    for (uint32_t n = 1; n <= total; ++n)
        h.Append(static_cast<uint16_t>(n), static_cast<uint8_t>(n * 7));
    EXPECT_EQ(h.TimeStep, 421u);
    for (uint32_t i = 0; i <= 421; ++i) {
        const uint32_t sample = total - 421 + i;
        ASSERT_EQ(h.LWLine[i], sample) << i;
        ASSERT_EQ(h.ATLine[i], static_cast<uint8_t>(sample * 7)) << i;
    }
}

// A TimeStep past the end is brought back to 421, and the sample lands in the last slot, not
// beyond it.
TEST(GraphHistory, StrayTimeStepDoesNotWritePastTheLines)
{
    TGraphHistory h;
    h.TimeStep = 100000;
    h.Append(7, 8);
    EXPECT_EQ(h.TimeStep, 421u);
    EXPECT_EQ(h.LWLine[421], 7);
    EXPECT_EQ(h.ATLine[421], 8);
}

// LoadWatchRow maps 0..1023 onto rows 225..0 as 225 − 225·v/1023, with truncating division. For
// example, 512 gives 115200/1023 = 112, so row 113. Values above 1023 are not clamped and go
// negative.
TEST(GraphGeometry, TraceRows)
{
    struct Row { uint32_t value; int loadWatch; };
    const Row lw[] = {
        {1023, 0}, {512, 113}, {0, 225}, {1, 225}, {5, 224}, {1022, 1},
        {2046, -225}, {65535, 225 - (225 * 65535) / 1023},
    };
    for (const Row& r : lw)
        EXPECT_EQ(LoadWatchRow(r.value), r.loadWatch) << "loadWatch " << r.value;

    // The later row equals 217 − 217·v/31, which is 217 − 7·v: 15 gives 112 and 255 gives −1568.
    // The start row begins at 225 instead and differs from the later row for 0, 1, 15 and 255.
    struct AtRow { uint32_t value; int start; int later; };
    const AtRow at[] = {
        {31, 0, 0},       {0, 225, 217},    {15, 116, 112}, {30, 7, 7},
        {1, 217, 210},    // the start row only coincides here
        {32, -7, -7},     // -225/31 truncates toward zero
        {255, -1625, -1568},
    };
    for (const AtRow& r : at) {
        EXPECT_EQ(AmpTrimStartRow(r.value), r.start) << "ampTrim " << r.value;
        EXPECT_EQ(AmpTrimRow(r.value), r.later) << "ampTrim " << r.value;
    }
}

// Every band spans columns 406..413. Bottom is one past the last row, so 112 covers rows 0..111.
// CS 0 gives an empty band at 217.
TEST(GraphGeometry, CurrentBand)
{
    struct Row { uint32_t cs, smartMin; int top, bottom; };
    const Row rows[] = {
        {31, 0, 0, 112},    // "1/2 CS": rows 0..111
        {31, 1, 0, 168},    // "1/4 CS": rows 0..167
        {16, 0, 105, 161},  // rows 105..160
        {16, 1, 105, 189},
        {1, 0, 210, 217},   // the minimum is step 0
        {0, 0, 217, 217},
        {0, 1, 217, 217},
        {31, 40, 0, 217},   // absurd shift: nothing of CS is left
    };
    for (const Row& r : rows) {
        const TPixelRect band = CurrentBand({r.cs, r.smartMin, 0, 0});
        EXPECT_EQ(band.Left, 406);
        EXPECT_EQ(band.Right, 413);
        EXPECT_EQ(band.Top, r.top) << "CS " << r.cs << " min " << r.smartMin;
        EXPECT_EQ(band.Bottom, r.bottom) << "CS " << r.cs << " min " << r.smartMin;
    }
    EXPECT_TRUE(CurrentBand({0, 0, 0, 0}).IsEmpty());
    EXPECT_FALSE(CurrentBand({1, 0, 0, 0}).IsEmpty());
}

// The band spans columns 413..420. Its rows are shifted one down from the window rows: Top is
// YHigh + 1 and Bottom is YLow + 1.
TEST(GraphGeometry, LoadWatchWindowBand)
{
    struct Row { uint32_t atMin, atMax; int yLow, yHigh; };
    const Row rows[] = {
        {0, 0, 225, 218},    // rows 219..225, 219..224 visible
        {15, 15, 120, 7},    // rows 8..120
        {0, 15, 225, 113},
        {15, 0, 120, 113},
    };
    for (const Row& r : rows) {
        const TGraphSettings s{0, 0, r.atMin, r.atMax};
        const TWindowRows w = LoadWatchWindowRows(s);
        EXPECT_EQ(w.YLow, r.yLow) << r.atMin << "/" << r.atMax;
        EXPECT_EQ(w.YHigh, r.yHigh) << r.atMin << "/" << r.atMax;
        const TPixelRect band = LoadWatchWindowBand(s);
        EXPECT_EQ(band, (TPixelRect{413, r.yHigh + 1, 420, r.yLow + 1}));
    }

    // A garbled setting must not wrap around into the visible rows.
    const TPixelRect wild = LoadWatchWindowBand({0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu});
    EXPECT_LE(wild.Bottom, 0);
}

// Columns every 7 pixels from 0 to 420 give 420/7 + 1 = 61 lines. Rows from 0 to 224 give 33.
TEST(GraphGeometry, GridLines)
{
    const std::vector<int> xs = GridColumns();
    ASSERT_EQ(xs.size(), 61u);
    EXPECT_EQ(xs.front(), 0);
    EXPECT_EQ(xs.back(), 420);
    const std::vector<int> ys = GridRows();
    ASSERT_EQ(ys.size(), 33u);
    EXPECT_EQ(ys.front(), 0);
    EXPECT_EQ(ys.back(), 224);
    for (size_t i = 1; i < ys.size(); ++i)
        EXPECT_EQ(ys[i] - ys[i - 1], 7);
}

// 0 and 1 samples give no points. From 2 on, the count equals TimeStep, capped at 421.
TEST(GraphGeometry, TracePointCount)
{
    const std::pair<uint32_t, int> rows[] = {{0, 0}, {1, 0}, {2, 2}, {3, 3}, {421, 421}, {5000, 421}};
    for (const auto& [timeStep, points] : rows)
        EXPECT_EQ(TracePointCount(timeStep), points) << timeStep;
}

// Scale rows start at height − offset and step up 20 each: 225 − 13 = 212, then 192, down to 12.
// That makes eleven rows, labelled 0, 3 … 30 and 0, 100 … 1000.
TEST(GraphGeometry, ScaleRows)
{
    const std::vector<TScaleRow> rows = ScaleRows(225, 13);
    ASSERT_EQ(rows.size(), 11u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].Y, 212 - 20 * static_cast<int>(i));
        EXPECT_EQ(rows[i].AmpTrimLabel, 3 * static_cast<int>(i));
        EXPECT_EQ(rows[i].LoadWatchLabel, 100 * static_cast<int>(i));
    }
    EXPECT_EQ(rows.back().Y, 12);
    EXPECT_EQ(rows.back().AmpTrimLabel, 30);
    EXPECT_EQ(rows.back().LoadWatchLabel, 1000);

    // y must stay above 0: a row at 0 is not drawn.
    EXPECT_EQ(ScaleRows(225, 5).size(), 11u);
    EXPECT_EQ(ScaleRows(225, 5).back().Y, 20);
    // With height 13 and offset 13 the first row would fall at 0, so it is dropped. With height 14
    // it falls at 1 and is kept, and the next, at −19, is not.
    EXPECT_EQ(ScaleRows(13, 13).size(), 0u);
    EXPECT_EQ(ScaleRows(14, 13).size(), 1u);
    EXPECT_TRUE(ScaleRows(0, 13).empty());
}
