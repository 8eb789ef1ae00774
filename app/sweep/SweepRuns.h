#pragma once

// The sweeps a window keeps, and how they are written out. Pure.

#include <QByteArray>
#include <QString>

#include <vector>

#include "board/SweepPlan.h"

// The loadWatch settings of the module when a run started, read from it:
// the page's fields may not match the chip.
struct TSweepSettings {
    int lwt = 0;
    bool sfilt = false;
    int cs = 0;
};

struct TSweepRunRecord {
    int number = 0;  // from 1, as the legend names the run
    TSweepSettings settings;
    std::vector<TSweepRow> rows;
    bool visible = true;
};

// "Run 2: LWT 5, SFILT on, CS 20"
QString SweepLegendText(const TSweepRunRecord& run);

// Every run's rows, hidden runs too, runs in order: a header line, then one
// line per velocity; the run's number and settings lead each row so that
// runs can be told apart in one file. LF line ends.
// "run,lwt,sfilt,cs,velocity,lw_min,lw_mean,lw_max,lw_std,at_mean,flag"
QByteArray SweepRunsCsv(const std::vector<TSweepRunRecord>& runs);

// "About 12 s left", "About 2 min 05 s left".
QString SweepTimeLeftText(double seconds);

// Start's question: both ends of the range, or the one velocity a plan of
// one step (or From = To) turns at.
QString SweepStartQuestion(const TSweepPlan& plan);
