#pragma once

// The sweep window's plot of its runs, as the window sees it. The chart
// behind it lives in a library of its own (app/sweep/chart/), which the
// program loads only when the sweep window first opens: the chart library
// and what it pulls in cost the window's start-up about as much again as
// a plain window's.

#include <QString>

#include <cstddef>
#include <functional>

#include "app/sweep/SweepChart.h"

class QWidget;

class TSweepPlotView
{
public:
    // The widget owns the plot: its parent deletes both.
    virtual QWidget* Widget() = 0;
    // A run's series, drawn in `style`, empty until ShowRun.
    virtual void AddRun(const QString& name, const TSweepRunStyle& style) = 0;
    virtual void ShowRun(std::size_t index, const TSweepSeries& points, bool visible) = 0;
    virtual void SetAxes(const TSweepAxes& axes) = 0;
    virtual void Clear() = 0;

protected:
    ~TSweepPlotView() = default;
};

// Makes the plot under `parent`, or says why it cannot (nullptr and `error`).
using TSweepPlotMaker = std::function<TSweepPlotView*(QWidget* parent, QString* error)>;
void SetSweepPlotMaker(TSweepPlotMaker maker);

// Never null: where the maker fails, a note in the plot's place says why,
// and the sweep runs on without its plot.
TSweepPlotView* MakeSweepPlot(QWidget* parent);
