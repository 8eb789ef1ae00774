#include "toolkit/TStaticText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include <algorithm>

namespace {

// Accessible view of a value box: a static text whose name is its label's
// caption and whose value and text are the number it shows.
class TStaticTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit TStaticTextAccessible(TStaticText* box)
        : QAccessibleWidget(box, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return Box()->text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // Text interface: the whole text, no selection, no cursor.
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        return Box()->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(Box()->text().size()); }
    QRect characterRect(int offset) const override
    {
        const QString text = Box()->text();
        if (offset < 0 || offset >= text.size())
            return {};
        const QFontMetrics fm(Box()->TextFont());
        const QRect r = Box()->TextRect();
        const int x = r.left() + fm.horizontalAdvance(text.left(offset));
        const int top = r.top() + (r.height() - fm.height()) / 2;
        const QRect local(x, top, fm.horizontalAdvance(text.at(offset)), fm.height());
        return QRect(Box()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QString text = Box()->text();
        const QFontMetrics fm(Box()->TextFont());
        const int x = Box()->mapFromGlobal(point).x() - Box()->TextRect().left();
        for (int i = 0; i < text.size(); ++i)
            if (x < fm.horizontalAdvance(text.left(i + 1)))
                return x < 0 ? -1 : i;
        return -1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    TStaticText* Box() const { return static_cast<TStaticText*>(widget()); }
};

// Sunken: shadow along the top and left, light along the bottom and right.
// The edges are laid on whole device pixels, as thick as one pixel of the
// window rounds to: at a ratio like 1.5 a one-pixel line would straddle two
// rows of the screen, and the row the box's neighbour paints would take it.
// Returns the area inside the edges.
QRectF DrawSunkenEdges(QPainter& p, const QRect& r, const QColor& dark, const QColor& light)
{
    const QTransform toDevice = p.deviceTransform();
    const QRectF device = toDevice.mapRect(QRectF(r));
    const int left = qRound(device.left());
    const int top = qRound(device.top());
    const int right = qRound(device.right());    // one past the last column
    const int bottom = qRound(device.bottom());  // one past the last row
    const int t = std::max(1, qRound(toDevice.m22()));
    const QTransform toLogical = toDevice.inverted();
    const auto logical = [&](int x0, int y0, int x1, int y1) {
        return toLogical.mapRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)));
    };
    p.fillRect(logical(left, top, right - t, top + t), dark);
    p.fillRect(logical(left, top, left + t, bottom - t), dark);
    p.fillRect(logical(left, bottom - t, right, bottom), light);
    p.fillRect(logical(right - t, top, right, bottom), light);
    return logical(left + t, top + t, right - t, bottom - t);
}

QAccessibleInterface* StaticTextFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("TStaticText") && object && object->isWidgetType())
        return new TStaticTextAccessible(static_cast<TStaticText*>(object));
    return nullptr;
}

} // namespace

TStaticText::TStaticText(const QString& text, QWidget* parent)
    : QWidget(parent), text_(text)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(StaticTextFactory);
        return true;
    }();
    (void)factoryInstalled;
}

void TStaticText::setText(const QString& text)
{
    if (text == text_)
        return;
    const QString old = text_;
    text_ = text;
    update();
    // Announced the way a line edit announces a new text.
    QAccessibleTextUpdateEvent event(this, 0, old, text_);
    QAccessible::updateAccessibility(&event);
}

TTextFit TStaticText::Fit() const
{
    return FitText(font(), text_, width() - 2 * kBorder, kMargin);
}

QFont TStaticText::TextFont() const
{
    QFont f = font();
    f.setPixelSize(Fit().pixelSize);
    return f;
}

QRect TStaticText::TextRect() const
{
    const int margin = Fit().margin;
    return rect().adjusted(kBorder + margin, kBorder, -kBorder - margin, -kBorder);
}

void TStaticText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    const QRectF inside = DrawSunkenEdges(p, r, palette().color(QPalette::Dark), palette().color(QPalette::Light));

    const TTextFit fit = Fit();
    QFont f = font();
    f.setPixelSize(fit.pixelSize);
    p.setFont(f);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const QRect textRect = r.adjusted(kBorder + fit.margin, kBorder, -kBorder - fit.margin, -kBorder);
    p.setClipRect(inside);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text_);
}
