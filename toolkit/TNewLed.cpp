/*
 * Maps each TLedColor to an RGB value and a readable name through one table, and draws the lamp as
 * an outlined ellipse shaded by a radial gradient of that colour. SetLedColor keeps the accessible
 * description in step with the colour's name and repaints only when the colour really changes.
 */
#include "toolkit/TNewLed.h"

#include <QPainter>
#include <QRadialGradient>

namespace {
struct LedInfo { QRgb rgb; const char* name; };
// Indexed directly by TLedColor, so the rows must stay in the enum's order and callers pass only
// enum values.
constexpr LedInfo kLeds[] = {
    {0x000000, "black"},   {0x505050, "dark gray"},  {0xFF2020, "red"},    {0x800000, "dark red"},
    {0x20E020, "green"},   {0x006000, "dark green"}, {0xFFFF20, "yellow"}, {0x808000, "dark yellow"},
    {0x2040FF, "blue"},    {0x000080, "dark blue"},  {0xE020E0, "purple"}, {0x800080, "dark purple"},
    {0x20FFFF, "cyan"},    {0x006A6A, "dark cyan"},
};
} // namespace

QColor LedRgb(TLedColor color)
{
    return QColor(kLeds[color].rgb);
}

QString LedColorName(TLedColor color)
{
    return QString::fromLatin1(kLeds[color].name);
}

TNewLed::TNewLed(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(16, 16);
    setAccessibleDescription(LedColorName(color_));
}

void TNewLed::SetLedColor(TLedColor color)
{
    if (color == color_)
        return;
    color_ = color;
    setAccessibleDescription(LedColorName(color_));
    update();
}

void TNewLed::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = LedRgb(color_);
    // Inset by 1.5 so the one-pixel pen, centred on the outline, stays inside the 16 by 16 widget,
    // leaving a 13-pixel ellipse.
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    // The centre sits 2.5 pixels up and left for the highlight; the radius of 0.7 times 13, about
    // 9.1, reaches past the far edge.
    QRadialGradient g(r.center() - QPointF(2.5, 2.5), r.width() * 0.7);
    g.setColorAt(0, base.lighter(170));
    g.setColorAt(0.45, base);
    g.setColorAt(1, base.darker(160));
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    p.setBrush(g);
    p.drawEllipse(r);
}
