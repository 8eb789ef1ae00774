#include "toolkit/PictureDensity.h"

#include <cmath>

namespace {
// Ratios such as 1.2 are not exact in binary: 225 x 1.2 may come out a hair
// above 270, and 270 / 1.2 a hair below 225.
constexpr double kSlack = 1e-6;

int Up(double v) { return static_cast<int>(std::ceil(v - kSlack)); }
int Down(double v) { return static_cast<int>(std::floor(v + kSlack)); }
}  // namespace

qreal PictureRatio(qreal screenRatio)
{
    return screenRatio > 1.0 ? screenRatio : 1.0;
}

QSize PicturePixels(QSize logical, qreal ratio)
{
    ratio = PictureRatio(ratio);
    return QSize(Up(logical.width() * ratio), Up(logical.height() * ratio));
}

QSize PictureLogicalSize(QSize pixels, qreal ratio)
{
    ratio = PictureRatio(ratio);
    // Rounded up by less than one pixel from whole coordinates, with a ratio
    // of at least one: rounding down gives the coordinates back.
    return QSize(Down(pixels.width() / ratio), Down(pixels.height() / ratio));
}

bool PictureFits(qreal pictureRatio, qreal screenRatio)
{
    return qFuzzyCompare(pictureRatio, PictureRatio(screenRatio));
}
