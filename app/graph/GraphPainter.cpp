#include "app/graph/GraphPainter.h"

#include <array>
#include <cstring>

#include <QFontMetrics>
#include <QPen>
#include <QPoint>
#include <QRect>

#include "toolkit/PictureDensity.h"

namespace {

QRect ToQRect(const graph::TPixelRect& r)
{
    return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

QPen LinePen(QRgb rgb)
{
    QPen pen{QColor(rgb)};
    pen.setWidth(1);
    // One device pixel at any density: a scaled pen would double every line
    // into a two-pixel block on a screen of ratio 2.
    pen.setCosmetic(true);
    pen.setStyle(Qt::SolidLine);
    return pen;
}

template <typename RowOf>
void DrawTrace(QPainter& painter, int count, QRgb rgb, RowOf rowOf)
{
    if (count < 2)
        return;
    // Stack storage: the graph is repainted once per poll cycle.
    std::array<QPoint, TGraphHistory::LastIndex + 1> points;
    for (int i = 0; i < count; ++i)
        points[static_cast<size_t>(i)] = QPoint(i, rowOf(i));
    painter.setPen(LinePen(rgb));
    painter.drawPolyline(points.data(), count);
}

}  // namespace

QImage NewGraphBitmap(QSize logical, qreal ratio)
{
    QImage bitmap(PicturePixels(logical, ratio), QImage::Format_RGB32);
    bitmap.setDevicePixelRatio(PictureRatio(ratio));
    bitmap.fill(Qt::white);
    return bitmap;
}

bool GraphBitmapFits(const QImage& bitmap, qreal ratio)
{
    return PictureFits(bitmap.devicePixelRatio(), ratio);
}

namespace {

QSize LogicalSize(const QImage& bitmap)
{
    return PictureLogicalSize(bitmap.size(), bitmap.devicePixelRatio());
}

void PaintBackdrop(QImage& bitmap, const TGraphSettings& settings)
{
    const QSize logical = LogicalSize(bitmap);
    const int w = logical.width();
    const int h = logical.height();

    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing, false);

    painter.fillRect(QRect(0, 0, w, h), QColor(graph::BackgroundColor));
    const graph::TPixelRect current = graph::CurrentBand(settings, w);
    if (!current.IsEmpty())
        painter.fillRect(ToQRect(current), QColor(graph::CurrentBandColor));
    const graph::TPixelRect window = graph::LoadWatchWindowBand(settings, w, h);
    if (!window.IsEmpty())
        painter.fillRect(ToQRect(window), QColor(graph::WindowBandColor));

    painter.setPen(LinePen(graph::GridColor));
    for (int x : graph::GridColumns(w))
        painter.drawLine(x, 0, x, h);
    for (int y : graph::GridRows(h))
        painter.drawLine(0, y, w, y);
}

void PaintTraces(QImage& bitmap, const TGraphHistory& history)
{
    const int count = graph::TracePointCount(history.TimeStep);
    if (count < 2)
        return;
    const QSize logical = LogicalSize(bitmap);
    const int h = logical.height();
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // With a rectangle clip the raster engine writes the trace pixels
    // straight into the bitmap instead of passing each through its span
    // blender: the same pixels at about half the cost. A margin round the
    // picture makes the clip the device's own edge at any density.
    painter.setClipRect(QRect(-1, -1, logical.width() + 2, h + 2));
    DrawTrace(painter, count, graph::LoadWatchColor,
              [&](int i) { return graph::LoadWatchRow(history.LWLine[static_cast<size_t>(i)], h); });
    DrawTrace(painter, count, graph::AmpTrimColor, [&](int i) {
        const uint8_t v = history.ATLine[static_cast<size_t>(i)];
        return i == 0 ? graph::AmpTrimStartRow(v, h) : graph::AmpTrimRow(v);
    });
}

}  // namespace

void PaintGraph(QImage& bitmap, const TGraphHistory& history, const TGraphSettings& settings)
{
    if (bitmap.isNull())
        return;
    PaintBackdrop(bitmap, settings);
    PaintTraces(bitmap, history);
}

bool TGraphBackdrop::Fits(const QImage& bitmap, const TGraphSettings& settings) const
{
    return !FLayer.isNull() && FLayer.size() == bitmap.size() && FLayer.format() == bitmap.format() &&
           FLayer.bytesPerLine() == bitmap.bytesPerLine() &&
           FLayer.devicePixelRatio() == bitmap.devicePixelRatio() && FSettings == settings;
}

void TGraphBackdrop::Paint(QImage& bitmap, const TGraphHistory& history, const TGraphSettings& settings)
{
    if (bitmap.isNull())
        return;
    if (!Fits(bitmap, settings)) {
        // Made like the window's bitmap, so pixels the backdrop does not
        // reach at a fractional density stay as white as they were.
        FLayer = QImage(bitmap.size(), bitmap.format());
        FLayer.setDevicePixelRatio(bitmap.devicePixelRatio());
        FLayer.fill(Qt::white);
        PaintBackdrop(FLayer, settings);
        FSettings = settings;
    }
    std::memcpy(bitmap.bits(), FLayer.constBits(), static_cast<size_t>(FLayer.sizeInBytes()));
    PaintTraces(bitmap, history);
}

void PaintScale(QPainter& painter, const QFont& font, int height)
{
    painter.save();
    painter.setFont(font);
    painter.setBrush(Qt::NoBrush);
    painter.setBackgroundMode(Qt::TransparentMode);
    // The line height of the font, as the box's own text height of "0".
    const QFontMetrics metrics = painter.fontMetrics();
    for (const graph::TScaleRow& row : graph::ScaleRows(height, metrics.height())) {
        const int baseline = row.Y + metrics.ascent();
        painter.setPen(QColor(graph::AmpTrimColor));
        painter.drawText(0, baseline, QString::number(row.AmpTrimLabel));
        painter.setPen(QColor(graph::LoadWatchColor));
        painter.drawText(20, baseline, QString::number(row.LoadWatchLabel));
    }
    painter.restore();
}
