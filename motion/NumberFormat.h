#pragma once

#include <QString>

// The text of a calculator result box. The value is rounded, half away from
// zero on its exact decimal digits, to whichever is coarser of five
// significant digits and three decimals. Below 100000 in magnitude it is
// shown with exactly three decimals ("0.313", "-0.001", a value rounding to
// zero as "0.000"); from 100000 on in scientific form ("1.2346E005",
// "1E005"). Always "." as the decimal separator, whatever the locale.
// Non-finite values show as "NAN", "INF" or "-INF".
QString FormatCalcValue(double value);
