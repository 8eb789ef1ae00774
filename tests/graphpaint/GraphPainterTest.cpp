#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "app/graph/GraphPainter.h"

using namespace graph;

namespace {

QImage NewBitmap()
{
    QImage image(BitmapWidth, BitmapHeight, QImage::Format_RGB32);
    image.fill(Qt::black);  // anything the painter leaves shows up
    return image;
}

QRgb At(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

QImage Painted(const TGraphHistory& history, const TGraphSettings& settings = {})
{
    QImage image = NewBitmap();
    PaintGraph(image, history, settings);
    return image;
}

// Every pixel of a colour, as (x, y) pairs.
std::vector<QPoint> PixelsOf(const QImage& image, QRgb rgb)
{
    std::vector<QPoint> found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (At(image, x, y) == rgb)
                found.emplace_back(x, y);
    return found;
}

int MaxX(const std::vector<QPoint>& pts)
{
    int m = -1;
    for (const QPoint& p : pts)
        m = std::max(m, p.x());
    return m;
}

TGraphHistory FromSamples(const std::vector<std::pair<uint16_t, uint8_t>>& samples)
{
    TGraphHistory h;
    for (const auto& [lw, at] : samples)
        h.Append(lw, at);
    return h;
}

}  // namespace

TEST(GraphPainter, EmptyGraphShowsBackgroundBandsAndGrid)
{
    const QImage image = Painted(TGraphHistory{}, {16, 0, 0, 0});

    EXPECT_EQ(At(image, 1, 1), BackgroundColor);
    EXPECT_EQ(At(image, 200, 100), BackgroundColor);

    // Current band CS 16 "1/2 CS": columns 406..412, rows 105..160.
    EXPECT_EQ(At(image, 407, 106), CurrentBandColor);
    EXPECT_EQ(At(image, 412, 160), CurrentBandColor);
    EXPECT_EQ(At(image, 410, 104), BackgroundColor);
    EXPECT_EQ(At(image, 410, 162), BackgroundColor);
    EXPECT_EQ(At(image, 405, 130), BackgroundColor);

    // Window band ATMIN/ATMAX 0/0: columns 413..419, rows 219..224 visible.
    EXPECT_EQ(At(image, 414, 219), WindowBandColor);
    EXPECT_EQ(At(image, 419, 223), WindowBandColor);
    EXPECT_EQ(At(image, 414, 218), BackgroundColor);
    EXPECT_EQ(At(image, 412, 220), BackgroundColor);

    // The grid lies over both bands, and the last column is a grid line.
    EXPECT_EQ(At(image, 413, 220), GridColor);
    EXPECT_EQ(At(image, 410, 112), GridColor);
    EXPECT_EQ(At(image, 420, 50), GridColor);
    EXPECT_EQ(At(image, 50, 224), GridColor);

    EXPECT_TRUE(PixelsOf(image, LoadWatchColor).empty());
    EXPECT_TRUE(PixelsOf(image, AmpTrimColor).empty());
    EXPECT_TRUE(PixelsOf(image, 0x000000).empty());
}

TEST(GraphPainter, BandsFollowTheSettings)
{
    struct Row {
        TGraphSettings settings;
        int currentTop, currentBottom;  // inclusive, -1 = no band
        int windowTop, windowBottom;    // inclusive, visible part
    };
    const Row rows[] = {
        {{31, 0, 0, 0}, 0, 111, 219, 224},
        {{31, 1, 0, 0}, 0, 167, 219, 224},
        {{16, 0, 15, 15}, 105, 160, 8, 120},
        {{0, 0, 15, 15}, -1, -1, 8, 120},
    };
    for (const Row& r : rows) {
        const QImage image = Painted(TGraphHistory{}, r.settings);
        for (int y = 0; y < BitmapHeight; ++y) {
            if (y % GridStep == 0)
                continue;
            const bool inCurrent = r.currentTop >= 0 && y >= r.currentTop && y <= r.currentBottom;
            ASSERT_EQ(At(image, 409, y), inCurrent ? CurrentBandColor : BackgroundColor)
                << "current band, CS " << r.settings.CurrentScale << " row " << y;
            const bool inWindow = y >= r.windowTop && y <= r.windowBottom;
            ASSERT_EQ(At(image, 416, y), inWindow ? WindowBandColor : BackgroundColor)
                << "window band, ATMIN " << r.settings.ATMin << " row " << y;
        }
    }
}

TEST(GraphPainter, GridHas61ColumnsAnd33RowsOverTheBands)
{
    const QImage image = Painted(TGraphHistory{}, {31, 1, 15, 15});
    int columns = 0;
    for (int x = 0; x < BitmapWidth; ++x) {
        bool full = true;
        for (int y = 0; y < BitmapHeight; ++y)
            full = full && At(image, x, y) == GridColor;
        columns += full ? 1 : 0;
    }
    int rows = 0;
    for (int y = 0; y < BitmapHeight; ++y) {
        bool full = true;
        for (int x = 0; x < BitmapWidth; ++x)
            full = full && At(image, x, y) == GridColor;
        rows += full ? 1 : 0;
    }
    EXPECT_EQ(columns, 61);
    EXPECT_EQ(rows, 33);
}

TEST(GraphPainter, NoTraceBelowTwoSamples)
{
    EXPECT_TRUE(PixelsOf(Painted(TGraphHistory{}), LoadWatchColor).empty());
    const QImage one = Painted(FromSamples({{512, 15}}));
    EXPECT_TRUE(PixelsOf(one, LoadWatchColor).empty());
    EXPECT_TRUE(PixelsOf(one, AmpTrimColor).empty());
}

TEST(GraphPainter, TwoSamplesDrawOneSegmentEach)
{
    // Index 0 holds its initial zero, index 1 the first sample; the second
    // sample (index 2) is drawn only with the next one.
    const QImage image = Painted(FromSamples({{1023, 0}, {1023, 31}}));
    const std::vector<QPoint> blue = PixelsOf(image, LoadWatchColor);
    const std::vector<QPoint> red = PixelsOf(image, AmpTrimColor);
    ASSERT_FALSE(blue.empty());
    ASSERT_FALSE(red.empty());
    EXPECT_EQ(MaxX(blue), 1);
    EXPECT_EQ(MaxX(red), 1);
    EXPECT_EQ(At(image, 1, 0), LoadWatchColor);  // 1023 at row 0
    EXPECT_EQ(At(image, 1, 217), AmpTrimColor);  // 0 at row 217
    // The ampTrim zero at index 0 starts at row 225, so the segment's visible
    // part reaches the bottom row in column 0.
    EXPECT_EQ(At(image, 0, 224), AmpTrimColor);
}

TEST(GraphPainter, TraceOfZeros)
{
    std::vector<std::pair<uint16_t, uint8_t>> zeros(30, {0, 0});
    const QImage image = Painted(FromSamples(zeros));
    // loadWatch 0 lies one row below the bitmap.
    EXPECT_TRUE(PixelsOf(image, LoadWatchColor).empty());
    // ampTrim 0 runs along row 217, except the first segment, which falls
    // from the start point at row 225.
    for (int x = 1; x <= 29; ++x)
        ASSERT_EQ(At(image, x, 217), AmpTrimColor) << x;
    EXPECT_NE(At(image, 30, 217), AmpTrimColor);
    for (const QPoint& p : PixelsOf(image, AmpTrimColor)) {
        if (p.y() != 217) {
            EXPECT_LE(p.x(), 1) << p.x() << "," << p.y();
        }
    }
}

TEST(GraphPainter, FullHistoryScrollsAndReachesTheLastColumn)
{
    // Sample 1 and sample 421 are 1023 (row 0), all others 0 (invisible).
    TGraphHistory h;
    for (int n = 1; n <= 421; ++n)
        h.Append(n == 1 || n == 421 ? 1023 : 0, 0);
    QImage image = Painted(h);
    EXPECT_EQ(At(image, 1, 0), LoadWatchColor);
    EXPECT_NE(At(image, 0, 0), LoadWatchColor);
    // The newest sample (index 421) waits for the next cycle.
    EXPECT_LT(MaxX(PixelsOf(image, LoadWatchColor)), 3);

    h.Append(0, 0);  // the 422nd: sample 1 moves to index 0, sample 421 to 420
    image = Painted(h);
    EXPECT_EQ(At(image, 0, 0), LoadWatchColor);
    EXPECT_NE(At(image, 1, 0), LoadWatchColor);
    EXPECT_EQ(At(image, 420, 0), LoadWatchColor);
}

TEST(GraphPainter, FlatTraceSpansEveryColumn)
{
    TGraphHistory h;
    for (int n = 0; n < 500; ++n)
        h.Append(300, 15);
    const QImage image = Painted(h);
    for (int x = 0; x < BitmapWidth; ++x) {
        ASSERT_EQ(At(image, x, 160), LoadWatchColor) << x;
        // The ampTrim start point of 15 is row 116, all later points row 112.
        if (x >= 1) {
            ASSERT_EQ(At(image, x, 112), AmpTrimColor) << x;
        }
    }
}

TEST(GraphPainter, ValuesAboveRangeClipAtTheTop)
{
    // One trace at a time out of range, the other out of the way: segment
    // 0->1 climbs out of the top, segment 1->2 lies wholly above the bitmap.
    struct Row { const char* name; QRgb colour; std::vector<std::pair<uint16_t, uint8_t>> samples; };
    const Row rows[] = {
        {"loadWatch", LoadWatchColor, {{2046, 0}, {65535, 0}, {0, 0}}},
        {"ampTrim", AmpTrimColor, {{0, 255}, {0, 200}, {0, 0}}},
    };
    for (const Row& r : rows) {
        const std::vector<QPoint> ink = PixelsOf(Painted(FromSamples(r.samples)), r.colour);
        ASSERT_FALSE(ink.empty()) << r.name;
        EXPECT_LE(MaxX(ink), 1) << r.name;
        bool atTop = false;
        for (const QPoint& p : ink)
            atTop = atTop || p.y() == 0;
        EXPECT_TRUE(atTop) << r.name;
    }
}

TEST(GraphPainter, NullBitmapIsLeftAlone)
{
    QImage none;
    PaintGraph(none, FromSamples({{1, 1}, {2, 2}}), {});
    EXPECT_TRUE(none.isNull());
}

TEST(GraphScale, NumbersInTheirRowsWithoutBackground)
{
    const QColor tabBackground(0xEF, 0xEF, 0xEF);
    QImage image(54, BitmapHeight, QImage::Format_RGB32);
    image.fill(tabBackground);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    int textHeight = 0;
    {
        QPainter painter(&image);
        painter.setFont(font);
        textHeight = painter.fontMetrics().height();
        PaintScale(painter, font, BitmapHeight);
    }
    const std::vector<TScaleRow> rows = ScaleRows(BitmapHeight, textHeight);
    ASSERT_GE(rows.size(), 10u);

    auto inSomeRow = [&](int y) {
        for (const TScaleRow& r : rows)
            if (y >= r.Y && y < r.Y + textHeight)
                return true;
        return false;
    };
    std::vector<bool> redRow(rows.size()), blueRow(rows.size());
    int untouched = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c == tabBackground) {
                ++untouched;
                continue;
            }
            ASSERT_TRUE(inSomeRow(y)) << "ink outside the number rows at " << x << "," << y;
            // Text may blend into the background at its edges, so judge by hue.
            const bool reddish = c.red() > c.blue() + 40;
            const bool bluish = c.blue() > c.red() + 40;
            for (size_t i = 0; i < rows.size(); ++i) {
                if (y < rows[i].Y || y >= rows[i].Y + textHeight)
                    continue;
                if (reddish) {
                    EXPECT_LT(x, 20) << "red right of the blue column at " << x << "," << y;
                    redRow[i] = true;
                }
                if (bluish) {
                    EXPECT_GE(x, 20) << "blue left of its column at " << x << "," << y;
                    blueRow[i] = true;
                }
            }
        }
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(redRow[i]) << "no red number in row " << i;
        EXPECT_TRUE(blueRow[i]) << "no blue number in row " << i;
    }
    // Not cleared: most of the box keeps the tab's background.
    EXPECT_GT(untouched, image.width() * image.height() / 2);
}
