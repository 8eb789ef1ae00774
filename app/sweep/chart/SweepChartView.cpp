#include "app/sweep/chart/SweepChartView.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QFontMetricsF>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

QScatterSeries::MarkerShape ChartMarkerShape(TSweepMarker marker)
{
    switch (marker) {
    case TSweepMarker::Circle: return QScatterSeries::MarkerShapeCircle;
    case TSweepMarker::Rectangle: return QScatterSeries::MarkerShapeRectangle;
    case TSweepMarker::RotatedRectangle: return QScatterSeries::MarkerShapeRotatedRectangle;
    case TSweepMarker::Triangle: return QScatterSeries::MarkerShapeTriangle;
    case TSweepMarker::Star: return QScatterSeries::MarkerShapeStar;
    case TSweepMarker::Pentagon: return QScatterSeries::MarkerShapePentagon;
    }
    return QScatterSeries::MarkerShapeCircle;
}

class TSweepChartView final : public QChartView, public TSweepPlotView
{
public:
    explicit TSweepChartView(QWidget* parent);

    QWidget* Widget() override { return this; }
    void AddRun(const QString& name, const TSweepRunStyle& style) override;
    void ShowRun(std::size_t index, const TSweepSeries& points, bool visible) override;
    void SetAxes(const TSweepAxes& axes) override;
    void Clear() override;

private:
    void FitLoadWatchTitle();

    struct RunSeries {
        QLineSeries* mean = nullptr;
        QAreaSeries* band = nullptr;
        QLineSeries* ampTrim = nullptr;
        QScatterSeries* marks = nullptr;
    };
    QChart* chart_ = nullptr;
    QValueAxis* axisVelocity_ = nullptr;
    QValueAxis* axisLoadWatch_ = nullptr;
    QValueAxis* axisAmpTrim_ = nullptr;
    std::vector<RunSeries> series_;
};

// Made with its chart: a view made without one makes a chart of its own,
// which a later setChart lets go of without deleting.
TSweepChartView::TSweepChartView(QWidget* parent) : QChartView(new QChart, parent)
{
    chart_ = chart();
    chart_->setObjectName(QStringLiteral("ChartSweep"));
    // The chart's own legend cuts its texts short once a few runs share a
    // row; the window's, below the plot, wraps instead.
    chart_->legend()->hide();
    chart_->setMargins(QMargins(4, 4, 4, 4));
    // One white ground with the legend below it, edge to edge.
    chart_->setBackgroundRoundness(0);
    chart_->layout()->setContentsMargins(0, 0, 0, 0);
    axisVelocity_ = new QValueAxis(chart_);
    axisVelocity_->setTitleText(QStringLiteral("Velocity (pps)"));
    axisVelocity_->setLabelFormat(QStringLiteral("%.0f"));
    axisLoadWatch_ = new QValueAxis(chart_);
    FitLoadWatchTitle();
    QObject::connect(chart_, &QChart::plotAreaChanged, chart_, [this] { FitLoadWatchTitle(); });
    axisLoadWatch_->setLabelFormat(QStringLiteral("%.0f"));
    axisAmpTrim_ = new QValueAxis(chart_);
    axisAmpTrim_->setTitleText(QStringLiteral("ampTrim (dashed)"));
    axisAmpTrim_->setLabelFormat(QStringLiteral("%g"));
    chart_->addAxis(axisVelocity_, Qt::AlignBottom);
    chart_->addAxis(axisLoadWatch_, Qt::AlignLeft);
    chart_->addAxis(axisAmpTrim_, Qt::AlignRight);
    setObjectName(QStringLiteral("ChartViewSweep"));
    setAccessibleName(QStringLiteral("loadWatch against velocity"));
    setRenderHint(QPainter::Antialiasing);
    // The plot gives way first when the window is made smaller.
    setMinimumSize(240, 160);
}

void TSweepChartView::AddRun(const QString& name, const TSweepRunStyle& style)
{
    RunSeries s;
    s.mean = new QLineSeries(chart_);
    s.mean->setName(name);
    s.mean->setPen(QPen(style.colour, 2));
    auto* low = new QLineSeries(chart_);
    auto* high = new QLineSeries(chart_);
    s.band = new QAreaSeries(high, low);
    QColor fill = style.colour;
    fill.setAlpha(50);
    s.band->setBrush(fill);
    s.band->setPen(Qt::NoPen);
    s.ampTrim = new QLineSeries(chart_);
    s.ampTrim->setPen(QPen(style.colour, 1.5, Qt::DashLine));
    s.marks = new QScatterSeries(chart_);
    // Runs mark the same velocities: a shape and size of its own keeps an
    // earlier run's marks readable under a later one's, colours or not.
    s.marks->setMarkerShape(ChartMarkerShape(style.marker));
    s.marks->setMarkerSize(style.markerSize);
    // Hollow, so that a mark under another one shows.
    s.marks->setColor(Qt::transparent);
    s.marks->setPen(QPen(style.colour, 1.5));
    for (QAbstractSeries* series : std::initializer_list<QAbstractSeries*>{s.band, s.mean, s.ampTrim, s.marks}) {
        chart_->addSeries(series);
        series->attachAxis(axisVelocity_);
        series->attachAxis(series == s.ampTrim ? axisAmpTrim_ : axisLoadWatch_);
    }
    series_.push_back(s);
}

void TSweepChartView::ShowRun(std::size_t index, const TSweepSeries& points, bool visible)
{
    if (index >= series_.size())
        return;
    const RunSeries& s = series_[index];
    s.mean->replace(points.mean);
    s.band->lowerSeries()->replace(points.low);
    s.band->upperSeries()->replace(points.high);
    s.ampTrim->replace(points.ampTrim);
    s.marks->replace(points.marks);
    // A line needs two velocities to be seen: one alone is drawn as dots.
    for (QLineSeries* line : {s.mean, s.ampTrim}) {
        line->setMarkerSize(7.0);
        line->setPointsVisible(points.oneVelocity);
    }
    for (QAbstractSeries* series : std::initializer_list<QAbstractSeries*>{s.band, s.mean, s.ampTrim, s.marks})
        series->setVisible(visible);
}

void TSweepChartView::SetAxes(const TSweepAxes& axes)
{
    axisVelocity_->setTickType(QValueAxis::TicksFixed);
    axisVelocity_->setRange(axes.velocityMin, axes.velocityMax);
    // The nice-number pass rewrites the tick count: ask for five each time,
    // or the count drifts down with the ranges seen before.
    axisVelocity_->setTickCount(5);
    axisVelocity_->applyNiceNumbers();  // ticks on round velocities
    // The ticks stay on the round numbers while the ranges reach a little
    // past them, so that marks on the plot's edges are drawn whole.
    const auto spread = [](QValueAxis* axis, double low, double high, double interval) {
        const double margin = (high - low) * kSweepAxisMargin;
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickAnchor(low);
        axis->setTickInterval(interval);
        axis->setRange(low - margin, high);
    };
    const double vLow = axisVelocity_->min();
    const double vHigh = axisVelocity_->max();
    spread(axisVelocity_, vLow, vHigh, (vHigh - vLow) / std::max(axisVelocity_->tickCount() - 1, 1));
    axisVelocity_->setMax(vHigh + (vHigh - vLow) * kSweepAxisMargin);
    const double lwInterval = axes.loadWatchTick;
    spread(axisLoadWatch_, 0.0, axes.loadWatchMax, lwInterval);
    // One set of grid lines: the ampTrim axis is ticked at the loadWatch
    // axis' heights and draws none of its own.
    spread(axisAmpTrim_, 0.0, axes.ampTrimMax, axes.ampTrimMax * lwInterval / axes.loadWatchMax);
    axisAmpTrim_->setGridLineVisible(false);
}

// The title runs along the plot's height: on as few lines as fit it there,
// rather than cut short where the legend leaves a low plot.
void TSweepChartView::FitLoadWatchTitle()
{
    const QString text = QStringLiteral("loadWatch: mean, min to max; marks: flag or 0");
    const qreal room = chart_->plotArea().isEmpty() ? qreal(height()) : chart_->plotArea().height();
    const QFontMetricsF metrics(axisLoadWatch_->titleFont());
    QStringList lines;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        const QString longer = lines.isEmpty() ? word : lines.last() + QLatin1Char(' ') + word;
        if (!lines.isEmpty() && metrics.horizontalAdvance(longer) <= room)
            lines.last() = longer;
        else
            lines << word;
    }
    const QString title = lines.join(QStringLiteral("<br>"));
    if (axisLoadWatch_->titleText() != title)
        axisLoadWatch_->setTitleText(title);
}

void TSweepChartView::Clear()
{
    chart_->removeAllSeries();
    series_.clear();
}

}  // namespace

TSweepPlotView* MakeSweepChartView(QWidget* parent, QString*)
{
    return new TSweepChartView(parent);
}
