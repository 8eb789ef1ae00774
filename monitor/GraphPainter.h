#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>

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

// Composes the whole graph into `bitmap` (421 x 225): background, current
// band, loadWatch window band, grid, then the loadWatch and ampTrim traces.
// One-pixel aliased lines; every segment includes both of its end pixels.
void PaintGraph(QImage& bitmap, const TGraphHistory& history, const TGraphSettings& settings);

// The axis numbers beside the graph, drawn without a background on a box of
// the given height in `font`.
void PaintScale(QPainter& painter, const QFont& font, int height);
