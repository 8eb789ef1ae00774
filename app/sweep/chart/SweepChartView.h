#pragma once

// The sweep plot drawn by the chart library. Built into the program's
// sweep-plot library (SweepPlotModule.cpp) and, for the tests, linked in.

#include "app/sweep/SweepPlotView.h"

class QWidget;

TSweepPlotView* MakeSweepChartView(QWidget* parent, QString* error);
