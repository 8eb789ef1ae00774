#pragma once

#include <QString>

#include "app/sweep/SweepPlotView.h"

// Makes the sweep plot with the plot library in `folder`, loading it on the
// first plot made and keeping it loaded: its widgets live on.
TSweepPlotMaker SweepPlotLibraryIn(const QString& folder);
