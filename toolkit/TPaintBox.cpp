#include "toolkit/TPaintBox.h"

#include <QPainter>

TPaintBox::TPaintBox(QWidget* parent)
    : QWidget(parent)
{
}

void TPaintBox::SetOpaque(bool opaque)
{
    // The paint handler covers every pixel, so nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

void TPaintBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    canvas_ = &painter;
    if (OnPaint)
        OnPaint(this);
    canvas_ = nullptr;
}
