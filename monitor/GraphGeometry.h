#pragma once

#include <cstdint>
#include <vector>

// Where the graph's parts fall in its bitmap, as pure functions of the history
// values and the settings last exchanged with the chip. Rows grow downward;
// rows outside 0 .. height-1 are legal results and are clipped when painted.

struct TGraphSettings
{
    uint32_t CurrentScale = 0;     // CS, 0..31
    uint32_t SmartCurrentMin = 0;  // 0 = "1/2 CS", 1 = "1/4 CS"
    uint32_t ATMin = 0;            // 0..15
    uint32_t ATMax = 0;            // 0..15

    bool operator==(const TGraphSettings& o) const
    {
        return CurrentScale == o.CurrentScale && SmartCurrentMin == o.SmartCurrentMin && ATMin == o.ATMin &&
               ATMax == o.ATMax;
    }
};

namespace graph {

constexpr int BitmapWidth = 421;
constexpr int BitmapHeight = 225;
constexpr int GridStep = 7;
constexpr int LoadWatchFullScale = 1023;
constexpr int AmpTrimFullScale = 31;
// ampTrim steps are drawn 7 rows apart, so step 0 sits at row 217, not at
// the bitmap's height.
constexpr int AmpTrimZeroRow = GridStep * AmpTrimFullScale;

// Columns Left .. Right-1 and rows Top .. Bottom-1, as a fill covers them.
struct TPixelRect
{
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const TPixelRect& o) const
    {
        return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom;
    }
};

// loadWatch 0..1023 over the full height: 1023 is row 0, 0 is row `height`
// (one below the bitmap).
int LoadWatchRow(uint32_t value, int height = BitmapHeight);

// The first point of the ampTrim trace is scaled to the full height
// (0 -> `height`), every later one to 7 rows per step (0 -> 217). Values above
// 31 give negative rows.
int AmpTrimStartRow(uint32_t value, int height = BitmapHeight);
int AmpTrimRow(uint32_t value);

// From CS down to the minimum current of the ampTrim control, in the 7-pixel
// column strip width-15 .. width-9.
TPixelRect CurrentBand(const TGraphSettings& settings, int width = BitmapWidth);

// loadWatch values 32*ATMin .. 32*(ATMin+ATMax+1) on the loadWatch scale:
// rows YHigh+1 .. YLow inclusive, columns width-8 .. width-2.
struct TWindowRows
{
    int YLow = 0;
    int YHigh = 0;
};
TWindowRows LoadWatchWindowRows(const TGraphSettings& settings, int height = BitmapHeight);
TPixelRect LoadWatchWindowBand(const TGraphSettings& settings, int width = BitmapWidth,
                               int height = BitmapHeight);

// Grid line positions: x = 0, 7, .. up to width, y = 0, 7, .. up to height.
std::vector<int> GridColumns(int width = BitmapWidth);
std::vector<int> GridRows(int height = BitmapHeight);

// Points drawn of each trace: indices 0 .. TimeStep-1, none below two.
int TracePointCount(uint32_t timeStep);

// One line of the axis numbers beside the graph.
struct TScaleRow
{
    int Y = 0;              // top of the text
    int AmpTrimLabel = 0;   // red, 0, 3, .. 30
    int LoadWatchLabel = 0; // blue, 0, 100, .. 1000
};
std::vector<TScaleRow> ScaleRows(int boxHeight, int textHeight);

}  // namespace graph
