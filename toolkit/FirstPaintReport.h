#pragma once

class QWidget;

// For the start-up benchmark: with QRXM_REPORT_FIRST_PAINT set, once
// `window` has drawn itself the first time the process prints
// "first-paint NS WIDTH HEIGHT" (NS: the monotonic clock, in nanoseconds)
// to standard output and ends at once. Without it, nothing happens.
void ReportFirstPaint(QWidget& window);
