#pragma once

#include <QString>
#include <QStringList>

// How --simulate starts the simulated module: at the pace of a real module
// on its 115200-baud line (the default), or answering at once ("fast").
enum class SimulatePace { None, Wire, Fast };

struct SimulateChoice {
    SimulatePace pace = SimulatePace::None;
    double load = 0.0;  // --load N: the simulated motor's load, in percent
    QString error;      // non-empty: a value is unknown or out of range
};

// Takes every "--simulate", "--simulate=MODE", "--load N" and "--load=N" out
// of `arguments` (the command line parser knows no option with an optional
// value); the last one given counts. --load needs --simulate.
SimulateChoice TakeSimulateOption(QStringList& arguments);
