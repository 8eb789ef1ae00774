#pragma once

#include <functional>

class QWidget;

// Runs `work` once `window` has drawn itself the first time: posted from
// its first paint, so that it comes after the whole drawing. Start-up work
// the first look does not need goes here, so the window shows sooner. Of
// several, the last one asked for runs first.
void AfterFirstPaint(QWidget& window, std::function<void()> work);

// For the start-up benchmark: with QRXM_REPORT_FIRST_PAINT set, once
// `window` has drawn itself the first time the process prints
// "first-paint NS WIDTH HEIGHT" (NS: the monotonic clock, in nanoseconds)
// to standard output and ends at once. Asked for last, it comes before any
// work put off until then. Without the variable, nothing happens.
void ReportFirstPaint(QWidget& window);
