#pragma once

// What the sweep plot shows of its runs, as numbers: the points of each
// series, the marks and the axes' ranges. Pure; the window hands them to
// the chart.

#include <QColor>
#include <QList>
#include <QPointF>

#include <vector>

#include "app/sweep/SweepRuns.h"

struct TSweepSeries {
    QList<QPointF> mean;      // (velocity, mean loadWatch): the line
    QList<QPointF> low;       // (velocity, minimum): the band's lower edge
    QList<QPointF> high;      // (velocity, maximum): its upper edge
    QList<QPointF> ampTrim;   // (velocity, mean ampTrim): on the second axis
    QList<QPointF> marks;     // (velocity, minimum) where the flag fired or the minimum reached 0
    // Every row at one velocity: no line or band has a width to be seen,
    // so the mean and ampTrim points are drawn as dots.
    bool oneVelocity = false;
};

TSweepSeries SweepSeries(const std::vector<TSweepRow>& rows);

// How far, as a part of an axis' span, its range reaches past its first
// tick (both ends of the velocity axis), so marks there are drawn whole.
inline constexpr double kSweepAxisMargin = 0.025;

// The smallest of 1, 2 and 5 times a power of ten that cuts `span` into at
// most `most` intervals: ticks on round numbers whatever the span.
double RoundTickInterval(double span, int most);

struct TSweepAxes {
    double velocityMin = 0.0;
    double velocityMax = 0.0;
    double loadWatchMax = 0.0;  // the loadWatch axis runs from 0
    double ampTrimMax = 32.0;   // the ampTrim axis runs from 0 over the current scale's steps, 0 to 31, with round ticks
    double loadWatchTick = 200.0;  // on round numbers, at most five intervals; the ampTrim axis ticks at its heights
};

// Over the visible runs' rows: velocities from the lowest to the highest
// (widened around a single one), loadWatch up to the next multiple of 200
// above the highest maximum (1000 with nothing to show).
TSweepAxes SweepAxes(const std::vector<TSweepRunRecord>& runs);

// The shapes a run's marks can take, as the chart draws them.
enum class TSweepMarker { Circle, Rectangle, RotatedRectangle, Triangle, Star, Pentagon };

// How run `number` (from 1) is drawn. Twelve runs in a row differ from each
// other in colour and in their marks; marks are large and small by turns,
// so that two runs' marks on the same velocity both show.
struct TSweepRunStyle {
    QColor colour;
    TSweepMarker marker = TSweepMarker::Circle;
    double markerSize = 0.0;
};
inline constexpr int kSweepDistinctRuns = 12;
TSweepRunStyle SweepRunStyle(int number);
