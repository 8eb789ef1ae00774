/*
 * Holds one maker for the whole program and builds the plot with it. When there is no maker, or it
 * fails, a centred label saying why stands in the plot's place and ignores every plot call.
 */
#include "app/sweep/SweepPlotView.h"

#include <QLabel>

namespace {

// A function-local static is made on first use, so SetSweepPlotMaker works whenever it is called.
TSweepPlotMaker& Maker()
{
    static TSweepPlotMaker maker;
    return maker;
}

class TNoSweepPlot final : public QLabel, public TSweepPlotView
{
public:
    TNoSweepPlot(const QString& why, QWidget* parent) : QLabel(parent)
    {
        setObjectName(QStringLiteral("LblSweepNoPlot"));
        setText(QStringLiteral("The plot cannot be shown: %1").arg(why));
        setAccessibleName(text());
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        setMinimumSize(240, 160);
    }
    QWidget* Widget() override { return this; }
    void AddRun(const QString&, const TSweepRunStyle&) override {}
    void ShowRun(std::size_t, const TSweepSeries&, bool) override {}
    void SetAxes(const TSweepAxes&) override {}
    void Clear() override {}
};

}  // namespace

void SetSweepPlotMaker(TSweepPlotMaker maker)
{
    Maker() = std::move(maker);
}

TSweepPlotView* MakeSweepPlot(QWidget* parent)
{
    // This text stands when no maker is set; a failing maker may write its own reason over it
    // through `error`.
    QString error = QStringLiteral("the chart library is not part of this program.");
    if (Maker()) {
        if (TSweepPlotView* plot = Maker()(parent, &error))
            return plot;
    }
    return new TNoSweepPlot(error, parent);
}
