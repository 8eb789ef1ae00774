#include "app/Logo.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "toolkit/PictureDensity.h"

QPixmap LowHeatLogo(qreal ratio)
{
    // The painter below works in the logo's 49 x 65 coordinates at any ratio.
    QPixmap pixmap(PicturePixels(QSize(49, 65), ratio));
    pixmap.setDevicePixelRatio(PictureRatio(ratio));
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    // A rounded badge with a cool-blue gradient: less current, less heat.
    QLinearGradient bg(0, 0, 0, 65);
    bg.setColorAt(0, QColor(0x2E, 0x86, 0xC1));
    bg.setColorAt(1, QColor(0x1B, 0x4F, 0x72));
    p.setPen(QPen(QColor(0x12, 0x36, 0x4F), 1));
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(0.5, 0.5, 48, 64), 6, 6);

    // A flame, cut low by a wave.
    QPainterPath flame;
    flame.moveTo(24.5, 8);
    flame.cubicTo(34, 18, 38, 26, 36, 34);
    flame.cubicTo(34, 41, 28, 44, 24.5, 44);
    flame.cubicTo(20, 44, 13, 41, 13, 33);
    flame.cubicTo(13, 27, 17, 24, 19, 19);
    flame.cubicTo(21, 24, 23, 25, 24, 25);
    flame.cubicTo(25, 20, 24, 14, 24.5, 8);
    QLinearGradient fg(0, 8, 0, 44);
    fg.setColorAt(0, QColor(0xFF, 0xD3, 0x5C));
    fg.setColorAt(1, QColor(0xF3, 0x70, 0x21));
    p.setPen(Qt::NoPen);
    p.setBrush(fg);
    p.drawPath(flame);

    p.setPen(QPen(QColor(0xE8, 0xF4, 0xFC), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath wave;
    wave.moveTo(7, 38);
    wave.cubicTo(15, 32, 21, 44, 29, 38);
    wave.cubicTo(35, 33, 39, 36, 42, 37);
    p.drawPath(wave);

    // "LOW" in strokes of its own: a face loaded for three letters would
    // delay the window's first drawing.
    QPainterPath low;
    low.moveTo(13.5, 50.5);     // L
    low.lineTo(13.5, 58);
    low.lineTo(18, 58);
    low.addEllipse(QRectF(20, 50.5, 6, 7.5));  // O
    low.moveTo(28, 50.5);       // W
    low.lineTo(29.8, 58);
    low.lineTo(31.9, 52.5);
    low.lineTo(34, 58);
    low.lineTo(35.8, 50.5);
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawPath(low);
    return pixmap;
}

TLogoImage::TLogoImage(QWidget* parent)
    : QLabel(parent)
{
    setPixmap(LowHeatLogo(devicePixelRatioF()));
}

void TLogoImage::paintEvent(QPaintEvent* event)
{
    if (!PictureFits(pixmap().devicePixelRatio(), devicePixelRatioF()))
        setPixmap(LowHeatLogo(devicePixelRatioF()));
    QLabel::paintEvent(event);
}
