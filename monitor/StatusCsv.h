#pragma once

#include <QByteArray>
#include <cstdint>

#include "monitor/StatusReading.h"

// The status record's text: comma-separated, "." as decimal point whatever
// the locale, LF line ends. The window's recording and the command line's
// status --csv write the same lines.

// "time_s,AT,MSTEP,PHA,PHB,LW,FLAGS,STST,OLB,OLA,S2GB,S2GA,OTPW,OT,LWFLAG,LWPIN\n"
QByteArray StatusCsvHeader();

// One row: the seconds since the recording began with three decimals, the
// values as the status page shows them, the flag byte as a number and then
// each flag bit from bit 7 (STST) down to bit 0 (LWFLAG).
QByteArray StatusCsvRow(std::int64_t elapsedMs, const StatusReading& reading);
