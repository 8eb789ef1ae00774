// The program draws the sweep plot with a library it loads when the sweep
// window first opens; without it, the window says why in the plot's place.

#include <QChartView>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/sweep/SweepPlotLibrary.h"
#include "app/sweep/chart/SweepChartView.h"

namespace {

// The tests' own plot maker comes back whatever a case set.
struct TMakerRestored {
    ~TMakerRestored() { SetSweepPlotMaker(&MakeSweepChartView); }
};

}  // namespace

TEST(SweepPlotLibrary, TheBuiltLibraryMakesTheChartUnderItsParent)
{
    const TMakerRestored restore;
    QWidget window;
    SetSweepPlotMaker(SweepPlotLibraryIn(QStringLiteral(QRXM_BINARY_DIR)));
    for (int i = 0; i < 2; ++i) {  // the second from the library already loaded
        TSweepPlotView* plot = MakeSweepPlot(&window);
        ASSERT_TRUE(plot);
        auto* view = qobject_cast<QChartView*>(plot->Widget());
        ASSERT_TRUE(view) << plot->Widget()->metaObject()->className();
        EXPECT_EQ(view->parent(), &window);
        EXPECT_EQ(view->objectName(), QStringLiteral("ChartViewSweep"));
        plot->AddRun(QStringLiteral("Run 1"), SweepRunStyle(1));
        plot->ShowRun(0, TSweepSeries{{{100, 50}, {200, 60}}, {}, {}, {}, {}, false}, true);
        EXPECT_EQ(view->chart()->series().size(), 4);
    }
}

TEST(SweepPlotLibrary, WithoutTheLibraryTheWindowSaysWhyInThePlotsPlace)
{
    const TMakerRestored restore;
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    SetSweepPlotMaker(SweepPlotLibraryIn(empty.path()));
    QWidget window;
    TSweepPlotView* plot = MakeSweepPlot(&window);
    ASSERT_TRUE(plot);
    auto* note = qobject_cast<QLabel*>(plot->Widget());
    ASSERT_TRUE(note);
    EXPECT_EQ(note->parent(), &window);
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("The plot cannot be shown: "))) << note->text().toStdString();
    EXPECT_TRUE(note->text().contains(QStringLiteral("qrxm-db718-sweepplot.so"))) << note->text().toStdString();
    EXPECT_EQ(note->accessibleName(), note->text());
    // The runs go on without their drawing.
    plot->AddRun(QStringLiteral("Run 1"), SweepRunStyle(1));
    plot->ShowRun(0, TSweepSeries{}, true);
    plot->SetAxes(TSweepAxes{});
    plot->Clear();
}

// The loadWatch axis' title runs along the plot's height, which the legend
// shrinks as runs are added: whole, on one line where it fits, else on
// as few as fit.
TEST(SweepChartView, TheLoadWatchTitleIsWholeAtAnyPlotHeight)
{
    QWidget window;
    TSweepPlotView* plot = MakeSweepChartView(&window, nullptr);
    auto* view = qobject_cast<QChartView*>(plot->Widget());
    ASSERT_TRUE(view);
    window.show();
    QAbstractAxis* loadWatch = view->chart()->axes(Qt::Vertical).value(0);
    ASSERT_TRUE(loadWatch);
    int linesBefore = 0;
    for (const int height : {600, 300, 160}) {
        SCOPED_TRACE(height);
        view->resize(500, height);
        QCoreApplication::processEvents();
        const QStringList lines = loadWatch->titleText().split(QStringLiteral("<br>"));
        EXPECT_EQ(lines.join(QLatin1Char(' ')), QStringLiteral("loadWatch: mean, min to max; marks: flag or 0"));
        if (height == 600)
            EXPECT_EQ(lines.size(), 1);
        else
            EXPECT_GT(lines.size(), linesBefore);
        linesBefore = int(lines.size());
        const QFontMetricsF metrics(loadWatch->titleFont());
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), view->chart()->plotArea().height()) << line.toStdString();
    }
}
