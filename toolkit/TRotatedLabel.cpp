#include "toolkit/TRotatedLabel.h"

#include <QPainter>

TRotatedLabel::TRotatedLabel(const QString& caption, QWidget* parent)
    : QWidget(parent), caption_(caption)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(caption);
}

void TRotatedLabel::SetFontColor(const QColor& color)
{
    color_ = color;
    update();
}

void TRotatedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(color_);
    p.translate(0, height());
    p.rotate(-90);
    // After the rotation the label's height is the run of the text.
    p.drawText(QRect(0, 0, height(), width()), Qt::AlignLeft | Qt::AlignVCenter, caption_);
}
