#pragma once

#include <QString>
#include <QStringList>

// How --simulate starts the simulated module: at the pace of a real module
// on its 115200-baud line (the default), or answering at once ("fast").
enum class SimulatePace { None, Wire, Fast };

struct SimulateChoice {
    SimulatePace pace = SimulatePace::None;
    QString error;  // non-empty: the value after "--simulate=" is unknown
};

// Takes every "--simulate" and "--simulate=MODE" out of `arguments` (the
// command line parser knows no option with an optional value); the last one
// given counts.
SimulateChoice TakeSimulateOption(QStringList& arguments);
