/*
 * Draws the sweep plot's legend and lays the chart out above it. SweepLegendGrid turns the entry
 * count and the widest entry into columns and rows. TSweepLegend uses that one grid for its height
 * at a width, for each entry's rectangle, for finding the entry under a click and for painting, so
 * all four agree at any width. Paint serves both the widget and the window's saved picture.
 * TSweepPlot gives the legend the height SweepLegendHeight allows, puts it in a scroll area below
 * the chart, and must be told to Arrange again when the entries change, as well as on a resize.
 */
#include "app/sweep/SweepLegend.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace {

// Pixel margins and gaps shared by EntryRect, heightForWidth and Paint, so a change here moves
// layout, hit-testing and drawing together.
constexpr int kSideMargin = 6;
constexpr int kTopMargin = 2;
constexpr int kBottomMargin = 4;
constexpr int kKeyWidth = 30;  // a stretch of the mean line with the mark on it
constexpr int kKeyGap = 6;
constexpr int kColumnSpacing = 16;
constexpr double kPi = 3.14159265358979323846;

// A regular polygon's or a star's corners around the origin, the first one up.
QPolygonF Corners(int count, double outer, double inner)
{
    // With an inner radius the points alternate outer and inner over 2 * count corners, which
    // makes a star; with 0 there are count corners at the outer radius. Five with an inner radius
    // gives ten points 36 degrees apart.
    QPolygonF points;
    const int steps = inner > 0.0 ? 2 * count : count;
    for (int k = 0; k < steps; ++k) {
        const double r = (inner > 0.0 && k % 2 == 1) ? inner : outer;
        // Starting at -pi/2 puts the first corner straight up, since y grows downward in Qt's
        // painter.
        const double a = -kPi / 2.0 + 2.0 * kPi * k / steps;
        points << QPointF(r * std::cos(a), r * std::sin(a));
    }
    return points;
}

} // namespace

// The room holds n columns when n * (entry + spacing) <= width + spacing, because n columns need
// only n - 1 gaps. For example width 388, entry 120 and spacing 16 give 404 / 136 = 2 columns, and
// 5 entries then take 3 rows.
TLegendGrid SweepLegendGrid(int count, int entryWidth, int width, int spacing)
{
    TLegendGrid grid;
    // With no entries the result is one column and no rows, so callers can still divide by the
    // column count.
    if (count <= 0)
        return {1, 0};
    const int room = std::max(width, 0) + spacing;
    // The floor of 1 keeps the division defined for an empty text.
    const int per = std::max(entryWidth, 1) + spacing;
    // The clamp gives at least one column even when one entry is wider than the space, and never
    // more columns than entries.
    grid.columns = std::clamp(room / per, 1, count);
    grid.rows = (count + grid.columns - 1) / grid.columns;
    return grid;
}

int SweepLegendHeight(int full, int plotHeight, int oneRow)
{
    // Two fifths of the plot is raised to one row, then capped at the full height. For example
    // full 300, plot 500 and one row 26 give min(300, max(26, 200)) = 200, so the rest scrolls.
    return std::min(full, std::max(oneRow, plotHeight * 2 / 5));
}

QPainterPath SweepMarkerPath(TSweepMarker marker, double size)
{
    // h is half the size, so every shape fits the square from -h to h around the origin.
    const double h = size / 2.0;
    QPainterPath path;
    switch (marker) {
    case TSweepMarker::Circle:
        path.addEllipse(QPointF(0, 0), h, h);
        break;
    case TSweepMarker::Rectangle:
        path.addRect(QRectF(-h, -h, size, size));
        break;
    case TSweepMarker::RotatedRectangle:
        path.addPolygon(QPolygonF({{0, -h}, {h, 0}, {0, h}, {-h, 0}}));
        path.closeSubpath();
        break;
    case TSweepMarker::Triangle:
        path.addPolygon(QPolygonF({{0, -h}, {h, h}, {-h, h}}));
        path.closeSubpath();
        break;
    case TSweepMarker::Star:
        // The star's inner corners sit at 0.4 of its outer radius.
        path.addPolygon(Corners(5, h, h * 0.4));
        path.closeSubpath();
        break;
    case TSweepMarker::Pentagon:
        path.addPolygon(Corners(5, h, 0.0));
        path.closeSubpath();
        break;
    }
    return path;
}

TSweepLegend::TSweepLegend(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SweepLegend"));
    setAccessibleName(QStringLiteral("Legend"));
    // Fixed vertically with height-for-width set, the layout asks heightForWidth for the height at
    // the width it gives.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
}

// The accessible description lists every entry's text, with hidden runs marked. updateGeometry is
// called because the number of rows, and so the height, may change.
void TSweepLegend::SetEntries(std::vector<Entry> entries)
{
    entries_ = std::move(entries);
    QStringList texts;
    for (const Entry& e : entries_)
        texts << e.text + (e.shown ? QString() : QStringLiteral(" (hidden)"));
    setAccessibleDescription(texts.join(QStringLiteral("; ")));
    updateGeometry();
    update();
}

int TSweepLegend::EntryWidth() const
{
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const Entry& e : entries_)
        widest = std::max(widest, metrics.horizontalAdvance(e.text));
    // Every column is this wide, the key plus the widest text, so that columns line up.
    return kKeyWidth + kKeyGap + widest;
}

int TSweepLegend::RowHeight() const
{
    // The large marks need their height; the text its line.
    return std::max(QFontMetrics(font()).height(), 18) + 2;
}

TLegendGrid TSweepLegend::Grid(int width) const
{
    // The side margins are taken off both ends before fitting the columns.
    return SweepLegendGrid(int(entries_.size()), EntryWidth(), width - 2 * kSideMargin, kColumnSpacing);
}

int TSweepLegend::OneRowHeight() const
{
    return entries_.empty() ? 0 : kTopMargin + RowHeight() + kBottomMargin;
}

int TSweepLegend::heightForWidth(int width) const
{
    if (entries_.empty())
        return 0;
    // An empty legend is 0 tall, which leaves the plot all the height.
    return kTopMargin + Grid(width).rows * RowHeight() + kBottomMargin;
}

QSize TSweepLegend::sizeHint() const
{
    const int width = entries_.empty() ? 0 : 2 * kSideMargin + EntryWidth();
    // The preferred width is one column. The height is measured at the wider of that and the
    // current width, so a legend already widened asks for fewer rows.
    return {width, heightForWidth(std::max(width, this->width()))};
}

QSize TSweepLegend::minimumSizeHint() const
{
    // Narrower than an entry, the texts are cut; the run list has them whole.
    return {0, heightForWidth(width())};
}

QRect TSweepLegend::EntryRect(int index, int width) const
{
    // An index out of range gives an empty rectangle, which contains no point and draws nothing.
    if (index < 0 || index >= int(entries_.size()))
        return {};
    const TLegendGrid grid = Grid(width);
    const int inner = width - 2 * kSideMargin;
    // Entries fill row by row: with 3 columns, index 4 is column 1 of row 1.
    const int column = index % grid.columns;
    const int row = index / grid.columns;
    // The width is capped at the inner width, so a single column narrower than an entry is cut and
    // its text elided.
    const int columnWidth = std::max(std::min(EntryWidth(), inner), 0);
    // The columns share out the width; the grid made each pitch roomy enough.
    const int pitch = (inner + kColumnSpacing) / grid.columns;
    return QRect(kSideMargin + column * pitch, kTopMargin + row * RowHeight(), columnWidth, RowHeight());
}

QRect TSweepLegend::TextRect(int index, int width) const
{
    // The text starts past the key and its gap.
    return EntryRect(index, width).adjusted(kKeyWidth + kKeyGap, 0, 0, 0);
}

int TSweepLegend::EntryAt(const QPoint& point) const
{
    // The rectangles are only an entry wide, so points in the gaps between columns or in the
    // margins find no entry.
    for (int i = 0; i < int(entries_.size()); ++i)
        if (EntryRect(i, width()).contains(point))
            return i;
    return -1;
}

void TSweepLegend::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Paint(p, width());
}

void TSweepLegend::Paint(QPainter& p, int width) const
{
    // The painter's state is saved and restored so that ChartPicture's painter, already
    // translated, is left as it was. The white ground covers exactly the height heightForWidth
    // reports.
    p.save();
    p.fillRect(QRect(0, 0, width, heightForWidth(width)), Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font());
    const QFontMetrics metrics(font());
    for (int i = 0; i < int(entries_.size()); ++i) {
        const Entry& e = entries_[std::size_t(i)];
        const QRect r = EntryRect(i, width);
        const double midY = r.center().y() + 0.5;
        QColor colour = e.style.colour;
        // A hidden run keeps its colour but faint, with grey text, so it can still be found and
        // clicked back.
        if (!e.shown)
            colour.setAlpha(90);
        p.setPen(QPen(colour, 2));
        p.drawLine(QPointF(r.left() + 1, midY), QPointF(r.left() + kKeyWidth - 1, midY));
        // Hollow as on the plot, on a white ground so the line does not cross it.
        const QPainterPath mark = SweepMarkerPath(e.style.marker, std::min(e.style.markerSize, double(RowHeight() - 2)))
                                      .translated(r.left() + kKeyWidth / 2.0, midY);
        p.setBrush(Qt::white);
        p.setPen(QPen(colour, 1.5));
        p.drawPath(mark);
        // The text colour comes from the palette while the run is shown, and is grey while it is
        // hidden.
        p.setPen(e.shown ? palette().color(QPalette::WindowText) : QColor(Qt::gray));
        const QRect text = TextRect(i, width);
        // A column too narrow for the text ends it with an ellipsis.
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(e.text, Qt::ElideRight, text.width()));
    }
    p.restore();
}

void TSweepLegend::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Only a left release over an entry emits Clicked, and the event still goes on to QWidget.
        const int index = EntryAt(event->position().toPoint());
        if (index >= 0)
            emit Clicked(index);
    }
    QWidget::mouseReleaseEvent(event);
}

void TSweepLegend::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new font changes the entry width and row height, and so the height at every width.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

TSweepPlot::TSweepPlot(QWidget* chart, TSweepLegend* legend, QWidget* parent)
    : QWidget(parent), chart_(chart), legend_(legend), scroll_(new QScrollArea(this))
{
    setObjectName(QStringLiteral("SweepPlot"));
    // The chart becomes this widget's child so that Arrange can place it.
    chart_->setParent(this);
    scroll_->setObjectName(QStringLiteral("SweepLegendScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // Resizable with no horizontal scroll bar, the legend always gets the viewport's width and
    // wraps into rows, scrolling only vertically.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(legend_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TSweepPlot::Arrange()
{
    // The chart gets whatever height the legend leaves. For example 500 tall with a 300 legend:
    // SweepLegendHeight caps the legend at 200, and the chart gets 300.
    const int legend = SweepLegendHeight(legend_->heightForWidth(width()), height(), legend_->OneRowHeight());
    chart_->setGeometry(0, 0, width(), height() - legend);
    scroll_->setGeometry(0, height() - legend, width(), legend);
}

QSize TSweepPlot::sizeHint() const
{
    // The preferred size asks for the legend's full height at the current width, on top of the
    // chart's own hint.
    return chart_->sizeHint() + QSize(0, legend_->heightForWidth(width()));
}

QSize TSweepPlot::minimumSizeHint() const
{
    const QSize chart = chart_->minimumSize();
    // The minimum asks for at most one row of legend, since more can scroll.
    return {chart.width(), chart.height() + std::min(legend_->heightForWidth(width()), legend_->OneRowHeight())};
}

void TSweepPlot::resizeEvent(QResizeEvent*)
{
    Arrange();
}
