#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <cstdlib>

#include "monitor/GraphPainter.h"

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

QString FixturePath(const char* file)
{
    return QStringLiteral(QRXM_SOURCE_DIR "/tests/graph/fixtures/") + QString::fromLatin1(file);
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
