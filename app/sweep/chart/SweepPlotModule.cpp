#include <QtGlobal>

#include "app/sweep/chart/SweepChartView.h"

// The sweep-plot library's one entry, found by name by the window's
// library when the sweep window first opens.
extern "C" Q_DECL_EXPORT TSweepPlotView* qrxm_make_sweep_plot(QWidget* parent)
{
    return MakeSweepChartView(parent, nullptr);
}
