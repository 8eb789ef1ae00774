#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QString>
#include <cstdlib>

#include "app/graph/GraphPainter.h"
#include "toolkit/PictureDensity.h"

using namespace graph;

namespace {

// A history with flat runs, steep jumps, values at both ends of the scales
// and values above them, so every kind of segment the painter draws occurs.
TGraphHistory ReferenceHistory(int samples)
{
    TGraphHistory h;
    for (int n = 0; n < samples; ++n) {
        const int t = (n * 11) % 400;
        int lw = t < 200 ? t * 5 : (400 - t) * 5;
        if (n % 61 == 0)
            lw = 1200;
        else if (n % 47 == 0)
            lw = 0;
        else if (n % 29 < 4)
            lw = 1023;
        const int at = (n / 9) % 34;
        h.Append(static_cast<uint16_t>(lw), static_cast<uint8_t>(at));
    }
    return h;
}

struct ReferenceCase
{
    const char* file;
    int samples;
    TGraphSettings settings;
};

// The pictures in fixtures/ were rendered by the painter as it was before
// the bitmap followed the screen's pixel density; at a ratio of 1 the
// picture must not change by a single pixel.
const ReferenceCase kReferenceCases[] = {
    {"graph-full-cs16-quarter.png", 500, {16, 1, 3, 5}},
    {"graph-filling-cs31-half.png", 150, {31, 0, 15, 15}},
};

QRgb At(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

TGraphHistory Flat(uint16_t loadWatch, uint8_t ampTrim)
{
    TGraphHistory h;
    for (int n = 0; n < 500; ++n)
        h.Append(loadWatch, ampTrim);
    return h;
}

QString FixturePath(const char* file)
{
    return QStringLiteral(QRXM_SOURCE_DIR "/tests/graphpaint/fixtures/") + QString::fromLatin1(file);
}

}  // namespace

TEST(GraphDensity, AtRatioOneThePictureIsUnchanged)
{
    // QRXM_WRITE_GRAPH_REFERENCE=1 renders the fixtures anew, for a deliberate
    // change of the picture.
    const bool write = std::getenv("QRXM_WRITE_GRAPH_REFERENCE") != nullptr;
    for (const ReferenceCase& c : kReferenceCases) {
        QImage image(BitmapWidth, BitmapHeight, QImage::Format_RGB32);
        image.fill(Qt::black);
        PaintGraph(image, ReferenceHistory(c.samples), c.settings);
        if (write) {
            ASSERT_TRUE(image.save(FixturePath(c.file))) << c.file;
            continue;
        }
        const QImage reference(FixturePath(c.file));
        ASSERT_FALSE(reference.isNull()) << c.file;
        EXPECT_EQ(image, reference.convertToFormat(QImage::Format_RGB32)) << c.file;
    }
}

TEST(GraphDensity, TheKeptBackdropGivesTheSamePictureAsAFullPaint)
{
    // One backdrop painting into one bitmap, as the window does, through
    // the changes that must renew it: settings, then the screen's density.
    struct Step
    {
        int samples;
        TGraphSettings settings;
        qreal ratio;
    };
    const Step steps[] = {
        {0, {}, 1.0},
        {150, {31, 0, 15, 15}, 1.0},
        {151, {31, 0, 15, 15}, 1.0},
        {500, {16, 1, 3, 5}, 1.0},
        {501, {16, 1, 3, 5}, 1.0},
        {502, {16, 1, 4, 5}, 1.0},
        {503, {16, 1, 4, 5}, 2.0},
        {504, {0, 0, 0, 0}, 2.0},
        {505, {0, 0, 0, 0}, 1.25},
        {506, {31, 1, 15, 15}, 1.0},
    };
    TGraphBackdrop backdrop;
    QImage bitmap;
    for (const Step& step : steps) {
        if (bitmap.isNull() || !GraphBitmapFits(bitmap, step.ratio))
            bitmap = NewGraphBitmap(QSize(BitmapWidth, BitmapHeight), step.ratio);
        const TGraphHistory history = ReferenceHistory(step.samples);
        backdrop.Paint(bitmap, history, step.settings);
        QImage expected = NewGraphBitmap(QSize(BitmapWidth, BitmapHeight), step.ratio);
        PaintGraph(expected, history, step.settings);
        ASSERT_EQ(bitmap, expected) << step.samples << " samples at ratio " << step.ratio;
    }

    // And the reference pictures themselves.
    for (const ReferenceCase& c : kReferenceCases) {
        QImage image(BitmapWidth, BitmapHeight, QImage::Format_RGB32);
        image.fill(Qt::black);
        TGraphBackdrop fresh;
        fresh.Paint(image, ReferenceHistory(c.samples), c.settings);
        EXPECT_EQ(image, QImage(FixturePath(c.file)).convertToFormat(QImage::Format_RGB32)) << c.file;
    }
}

// The traces as QPainter draws two polylines with nothing but the pen set:
// the pixels the graph has always shown, whatever way they are produced now.
void DrawPlainTraces(QImage& image, const TGraphHistory& history)
{
    const int count = TracePointCount(history.TimeStep);
    if (count < 2)
        return;
    QPolygon loadWatch;
    QPolygon ampTrim;
    for (int i = 0; i < count; ++i) {
        const size_t n = static_cast<size_t>(i);
        loadWatch << QPoint(i, LoadWatchRow(history.LWLine[n]));
        ampTrim << QPoint(i, i == 0 ? AmpTrimStartRow(history.ATLine[n]) : AmpTrimRow(history.ATLine[n]));
    }
    QPainter painter(&image);
    QPen pen{QColor(LoadWatchColor)};
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.drawPolyline(loadWatch);
    pen.setColor(QColor(AmpTrimColor));
    painter.setPen(pen);
    painter.drawPolyline(ampTrim);
}

// Every sample far from the one before, and now and then off the scale: the
// hardest case for a line drawer, and the one the clip matters for.
TGraphHistory Jagged(int samples)
{
    TGraphHistory h;
    for (int n = 0; n < samples; ++n) {
        const int lw = n % 53 == 0 ? 1400 : (n * 37) % 1024;
        h.Append(static_cast<uint16_t>(lw), static_cast<uint8_t>((n * 7) % 36));
    }
    return h;
}

TEST(GraphDensity, TracesAreThePlainPolylinesAtEveryRatio)
{
    const qreal ratios[] = {1.0, 1.25, 1.5, 2.0, 3.0};
    const TGraphHistory histories[] = {ReferenceHistory(500), ReferenceHistory(150), Jagged(600)};
    for (qreal ratio : ratios) {
        for (const TGraphHistory& history : histories) {
            QImage expected = NewGraphBitmap(QSize(BitmapWidth, BitmapHeight), ratio);
            PaintGraph(expected, TGraphHistory{}, {16, 1, 3, 5});  // the backdrop alone
            DrawPlainTraces(expected, history);
            QImage painted = NewGraphBitmap(QSize(BitmapWidth, BitmapHeight), ratio);
            PaintGraph(painted, history, {16, 1, 3, 5});
            ASSERT_EQ(painted, expected) << "ratio " << ratio << ", time step " << history.TimeStep;
        }
    }
}

TEST(GraphDensity, AtRatioTwoEveryLineIsOneDevicePixel)
{
    QImage image = NewGraphBitmap(QSize(BitmapWidth, BitmapHeight), 2.0);
    ASSERT_EQ(image.size(), QSize(842, 450));
    ASSERT_EQ(image.devicePixelRatio(), 2.0);
    image.fill(Qt::black);
    // loadWatch 300 lies on row 160, ampTrim 15 on row 112 (logical).
    PaintGraph(image, Flat(300, 15), {16, 0, 0, 0});

    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_NE(At(image, x, y), 0x000000u) << "left unpainted at " << x << "," << y;

    // Logical grid column 7k is device column 14k; its right neighbour, the
    // other half of the logical pixel, is background.
    for (int x = 0; x < image.width(); ++x)
        ASSERT_EQ(At(image, x, 101), x % 14 == 0 ? GridColor : BackgroundColor) << "column " << x;
    for (int y = 0; y < image.height(); ++y) {
        if (y == 224 || y == 320)
            continue;  // the traces cross here
        ASSERT_EQ(At(image, 5, y), y % 14 == 0 ? GridColor : BackgroundColor) << "row " << y;
    }

    // A flat trace is one device row: logical row 160 is row 320, and the
    // rows beside it are not blue.
    for (int x = 0; x <= 840; ++x) {
        ASSERT_EQ(At(image, x, 320), LoadWatchColor) << x;
        ASSERT_NE(At(image, x, 319), LoadWatchColor) << x;
        ASSERT_NE(At(image, x, 321), LoadWatchColor) << x;
    }
    // From x = 1 on the ampTrim trace runs along logical row 112.
    for (int x = 2; x <= 840; ++x)
        ASSERT_EQ(At(image, x, 224), AmpTrimColor) << x;

    // The bands cover whole logical pixels: current band columns 406..412 and
    // rows 105..160 become device columns 812..825 and rows 210..321 (rows
    // 210 and 322 are grid rows).
    EXPECT_EQ(At(image, 813, 211), CurrentBandColor);
    EXPECT_EQ(At(image, 825, 321), CurrentBandColor);
    EXPECT_EQ(At(image, 813, 209), BackgroundColor);
    EXPECT_EQ(At(image, 813, 323), BackgroundColor);
    EXPECT_EQ(At(image, 811, 250), BackgroundColor);
    EXPECT_EQ(At(image, 812, 250), GridColor);
    // Window band, ATMIN/ATMAX 0/0: columns 413..419, rows 219..224.
    EXPECT_EQ(At(image, 827, 438), WindowBandColor);
    EXPECT_EQ(At(image, 839, 449), WindowBandColor);
    EXPECT_EQ(At(image, 827, 437), BackgroundColor);
    EXPECT_EQ(At(image, 840, 440), GridColor);
}

TEST(GraphDensity, GridStaysOnePixelWideAtEveryRatio)
{
    struct Row { qreal ratio; QSize pixels; };
    const Row rows[] = {
        {0.5, {421, 225}},  // below one the bitmap keeps one
        {1.0, {421, 225}},
        {1.25, {527, 282}},
        {1.5, {632, 338}},
        {1.75, {737, 394}},
        {2.0, {842, 450}},
        {3.0, {1263, 675}},
    };
    for (const Row& r : rows) {
        QImage image = NewGraphBitmap(QSize(BitmapWidth, BitmapHeight), r.ratio);
        ASSERT_EQ(image.size(), r.pixels) << r.ratio;
        EXPECT_TRUE(GraphBitmapFits(image, r.ratio)) << r.ratio;
        PaintGraph(image, TGraphHistory{}, {});
        // A row between two logical grid rows: 61 single-pixel grid columns.
        const int y = static_cast<int>(image.height() * 100 / 225) + 1;
        int lines = 0;
        for (int x = 0; x < image.width(); ++x) {
            if (At(image, x, y) != GridColor)
                continue;
            ++lines;
            ASSERT_TRUE(x + 1 >= image.width() || At(image, x + 1, y) != GridColor)
                << "a grid line two pixels wide at " << x << ", ratio " << r.ratio;
        }
        EXPECT_EQ(lines, 61) << r.ratio;
    }
}

TEST(GraphDensity, ABitmapFitsOnlyTheRatioItWasMadeFor)
{
    const QImage one = NewGraphBitmap(QSize(BitmapWidth, BitmapHeight), 1.0);
    const QImage two = NewGraphBitmap(QSize(BitmapWidth, BitmapHeight), 2.0);
    EXPECT_TRUE(GraphBitmapFits(one, 1.0));
    EXPECT_TRUE(GraphBitmapFits(one, 0.75));
    EXPECT_FALSE(GraphBitmapFits(one, 1.5));
    EXPECT_FALSE(GraphBitmapFits(one, 2.0));
    EXPECT_FALSE(GraphBitmapFits(two, 1.0));
    EXPECT_TRUE(GraphBitmapFits(two, 2.0));
}

TEST(PictureDensity, PixelsRoundTripToTheLogicalSize)
{
    // Ratios that are not exact in binary are the ones that go wrong.
    const qreal ratios[] = {1.0, 1.1, 1.2, 1.25, 4.0 / 3.0, 1.4, 1.5, 1.6, 1.75, 2.0, 2.25, 2.5, 3.0};
    for (qreal ratio : ratios) {
        for (int n = 1; n <= 1000; ++n) {
            const QSize pixels = PicturePixels(QSize(n, n), ratio);
            ASSERT_GE(pixels.width(), n * ratio - 1e-9) << n << " at " << ratio;
            ASSERT_LT(pixels.width(), n * ratio + 1) << n << " at " << ratio;
            ASSERT_EQ(PictureLogicalSize(pixels, ratio), QSize(n, n)) << n << " at " << ratio;
        }
    }
}
