#include <QApplication>
#include <gtest/gtest.h>

#include "app/sweep/chart/SweepChartView.h"
#include "toolkit/Application.h"

// Every test program runs with a real application object on the offscreen
// platform, so widgets, posted events and hand-overs behave as in the tool.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    // The program loads the sweep plot's library on demand; tests link it in.
    SetSweepPlotMaker(&MakeSweepChartView);
    return RUN_ALL_TESTS();
}
