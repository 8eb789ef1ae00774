#include "monitor/GraphGeometry.h"

#include <algorithm>
#include <limits>

namespace graph {

namespace {

// Settings come from the chip and are small, but a garbled reply must not
// overflow the row arithmetic; such rows are far outside the bitmap anyway.
int Saturate(int64_t v)
{
    constexpr int64_t lo = std::numeric_limits<int>::min() / 2;
    constexpr int64_t hi = std::numeric_limits<int>::max() / 2;
    return static_cast<int>(std::clamp(v, lo, hi));
}

// Rows of the ampTrim scale, 7 per step, step 31 at row 0.
int64_t StepRow(int64_t step)
{
    return AmpTrimZeroRow - int64_t{GridStep} * step;
}

}  // namespace

int LoadWatchRow(uint32_t value, int height)
{
    return Saturate(int64_t{height} - (int64_t{height} * value) / LoadWatchFullScale);
}

int AmpTrimStartRow(uint32_t value, int height)
{
    return Saturate(((int64_t{AmpTrimFullScale} - value) * height) / AmpTrimFullScale);
}

int AmpTrimRow(uint32_t value)
{
    return Saturate(int64_t{GridStep} * (int64_t{AmpTrimFullScale} - value));
}

TPixelRect CurrentBand(const TGraphSettings& settings, int width)
{
    const uint32_t shift = settings.SmartCurrentMin + 1;
    // A shift by 32 or more bits is undefined; it leaves nothing of CS.
    const uint32_t minimum = shift >= 32 ? 0 : settings.CurrentScale >> shift;
    TPixelRect r;
    r.Left = width - 15;
    r.Right = width - 8;
    r.Top = Saturate(StepRow(settings.CurrentScale));
    r.Bottom = Saturate(StepRow(minimum));
    return r;
}

TWindowRows LoadWatchWindowRows(const TGraphSettings& settings, int height)
{
    const int64_t low = int64_t{32} * settings.ATMin;
    const int64_t high = int64_t{32} * (int64_t{settings.ATMin} + settings.ATMax + 1);
    TWindowRows rows;
    rows.YLow = Saturate(height - (low * height) / LoadWatchFullScale);
    rows.YHigh = Saturate(height - (high * height) / LoadWatchFullScale);
    return rows;
}

TPixelRect LoadWatchWindowBand(const TGraphSettings& settings, int width, int height)
{
    const TWindowRows rows = LoadWatchWindowRows(settings, height);
    TPixelRect r;
    r.Left = width - 8;
    r.Right = width - 1;
    r.Top = rows.YHigh + 1;
    r.Bottom = rows.YLow + 1;
    return r;
}

std::vector<int> GridColumns(int width)
{
    std::vector<int> xs;
    for (int i = 0; i <= width / GridStep; ++i)
        xs.push_back(GridStep * i);
    return xs;
}

std::vector<int> GridRows(int height)
{
    std::vector<int> ys;
    for (int i = 0; i <= height / GridStep; ++i)
        ys.push_back(GridStep * i);
    return ys;
}

int TracePointCount(uint32_t timeStep)
{
    // The sample at TimeStep itself is drawn one cycle later, by design.
    if (timeStep < 2)
        return 0;
    // The history holds indices 0..421, so TimeStep never exceeds 421.
    constexpr uint32_t kMostPoints = 421;
    return static_cast<int>(std::min(timeStep, kMostPoints));
}

std::vector<TScaleRow> ScaleRows(int boxHeight, int textHeight)
{
    std::vector<TScaleRow> rows;
    int r = 0;
    int b = 0;
    for (int64_t y = int64_t{boxHeight} - textHeight; y > 0; y -= 20) {
        rows.push_back({static_cast<int>(y), r, b});
        r += 3;
        b += 100;
    }
    return rows;
}

}  // namespace graph
