#include "app/sweep/SweepChart.h"

#include <algorithm>
#include <array>
#include <cmath>

TSweepSeries SweepSeries(const std::vector<TSweepRow>& rows)
{
    TSweepSeries s;
    for (const TSweepRow& row : rows) {
        const double v = row.velocity;
        s.mean.append({v, row.lwMean});
        s.low.append({v, double(row.lwMin)});
        s.high.append({v, double(row.lwMax)});
        s.ampTrim.append({v, row.atMean});
        if (row.flag || row.lwMin == 0)
            s.marks.append({v, double(row.lwMin)});
    }
    s.oneVelocity = !rows.empty() && std::all_of(rows.begin(), rows.end(), [&](const TSweepRow& row) {
        return row.velocity == rows.front().velocity;
    });
    return s;
}

TSweepAxes SweepAxes(const std::vector<TSweepRunRecord>& runs)
{
    TSweepAxes axes;
    bool any = false;
    double top = 0.0;
    for (const TSweepRunRecord& run : runs) {
        if (!run.visible)
            continue;
        for (const TSweepRow& row : run.rows) {
            axes.velocityMin = any ? std::min(axes.velocityMin, double(row.velocity)) : row.velocity;
            axes.velocityMax = any ? std::max(axes.velocityMax, double(row.velocity)) : row.velocity;
            top = std::max(top, double(row.lwMax));
            any = true;
        }
    }
    if (!any) {
        axes.velocityMax = 1000.0;
        axes.loadWatchMax = 1000.0;
        axes.loadWatchTick = RoundTickInterval(axes.loadWatchMax, 5);
        return axes;
    }
    if (axes.velocityMin == axes.velocityMax) {
        // One velocity: a range around it, so its point is not on the frame.
        const double half = std::max(50.0, std::abs(axes.velocityMin) * 0.05);
        axes.velocityMin -= half;
        axes.velocityMax += half;
    }
    // Multiples of 200 split into ticks of whole fifties.
    axes.loadWatchMax = (std::floor(top / 200.0) + 1.0) * 200.0;
    axes.loadWatchTick = RoundTickInterval(axes.loadWatchMax, 5);
    return axes;
}

TSweepRunStyle SweepRunStyle(int number)
{
    // Far apart in hue and lightness, and dark enough for a white plot.
    static const std::array<QColor, kSweepDistinctRuns> colours = {
        QColor(0, 77, 185),   QColor(214, 96, 0),  QColor(0, 140, 70),    QColor(150, 40, 160),
        QColor(120, 80, 30),  QColor(0, 140, 150), QColor(200, 20, 40),   QColor(100, 100, 100),
        QColor(150, 150, 0),  QColor(225, 50, 150), QColor(20, 20, 90),   QColor(70, 150, 0)};
    static constexpr std::array<TSweepMarker, 6> shapes = {
        TSweepMarker::Circle, TSweepMarker::Rectangle, TSweepMarker::Triangle,
        TSweepMarker::RotatedRectangle, TSweepMarker::Star, TSweepMarker::Pentagon};
    const int n = int(colours.size());
    const int i = ((number - 1) % n + n) % n;
    TSweepRunStyle style;
    style.colour = colours[std::size_t(i)];
    // Odd runs large, even ones small; each size goes through the shapes,
    // the small ones half a round behind, so that neighbours differ in shape too.
    const bool large = i % 2 == 0;
    const int shape = (i / 2 + (large ? 0 : int(shapes.size()) / 2)) % int(shapes.size());
    style.marker = shapes[std::size_t(shape)];
    style.markerSize = large ? 16.0 : 8.0;
    return style;
}

double RoundTickInterval(double span, int most)
{
    if (!(span > 0.0) || most < 1)
        return 1.0;
    const double least = span / most;
    double decade = std::pow(10.0, std::floor(std::log10(least)));
    for (;;) {
        for (const double step : {1.0, 2.0, 5.0}) {
            // A whisker of slack: 400 / 4 is 100, not the next step up.
            if (step * decade >= least * (1.0 - 1e-9))
                return step * decade;
        }
        decade *= 10.0;
    }
}
