#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSize>

#include "monitor/GraphGeometry.h"
#include "monitor/GraphHistory.h"

namespace graph {
// Colours of the graph, its traces and its scale numbers.
inline constexpr QRgb BackgroundColor = 0xFFFFFF;
inline constexpr QRgb CurrentBandColor = 0xFFA07A;
inline constexpr QRgb WindowBandColor = 0x87CEEB;
inline constexpr QRgb GridColor = 0xAFB2B5;
inline constexpr QRgb LoadWatchColor = 0x004DB9;
inline constexpr QRgb AmpTrimColor = 0xFF0000;
}  // namespace graph

// The graph's off-screen picture for a screen with `ratio` device pixels per
// pixel: `logical` in the painter's coordinates, `logical` x `ratio` in
// pixels, filled white. Ratios below one make a bitmap of ratio one.
QImage NewGraphBitmap(QSize logical, qreal ratio);

// Whether `bitmap` was made for a screen of `ratio`; when it was not, a new
// one is needed before painting, or the copy to the screen is scaled.
bool GraphBitmapFits(const QImage& bitmap, qreal ratio);

// Composes the whole graph into `bitmap` (421 x 225 in its own coordinates,
// whatever its pixel density): background, current band, loadWatch window
// band, grid, then the loadWatch and ampTrim traces. Lines are one device
// pixel wide and aliased; every segment includes both of its end pixels.
void PaintGraph(QImage& bitmap, const TGraphHistory& history, const TGraphSettings& settings);

// The same picture as PaintGraph, for a graph repainted on every poll
// cycle: background, bands and grid change only with the settings and the
// bitmap's density, so they are drawn once into a layer kept here, and each
// paint copies that layer and draws only the two traces over it.
class TGraphBackdrop
{
public:
    void Paint(QImage& bitmap, const TGraphHistory& history, const TGraphSettings& settings);

private:
    bool Fits(const QImage& bitmap, const TGraphSettings& settings) const;

    QImage FLayer;
    TGraphSettings FSettings;
};

// The axis numbers beside the graph, drawn without a background on a box of
// the given height in `font`.
void PaintScale(QPainter& painter, const QFont& font, int height);
