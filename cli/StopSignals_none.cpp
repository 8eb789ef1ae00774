// No stop signals known to this build: nothing is installed, and a run
// ends as the system ends it.

#include "cli/StopSignals.h"

TStopSignals::TStopSignals(QObject* parent) : QObject(parent) {}
TStopSignals::~TStopSignals() = default;
void TStopSignals::Listen() {}
bool TStopSignals::Requested() { return false; }
int TStopSignals::WakeHandle() { return -1; }
void TStopSignals::Drain() {}
