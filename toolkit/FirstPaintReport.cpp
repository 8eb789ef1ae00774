/*
 * Prints the benchmark's first-paint line and ends the process: a filter owned by the window
 * catches its first paint and posts the report to the next pass of the event loop.
 */
#include "toolkit/FirstPaintReport.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

class TFirstPaintFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !seen_) {
            // The filter stays installed, so seen_ keeps later paints from posting the report
            // again.
            seen_ = true;
            auto* window = static_cast<QWidget*>(watched);
            // Posted: it runs once the whole window is drawn and on its way
            // to the screen, not when its first part starts.
            QTimer::singleShot(0, window, [window] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                // NS is seconds times 10^9 plus nanoseconds: 3 s and 250 ns print as 3000000250.
                std::printf("first-paint %lld %d %d\n",
                            static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, window->width(),
                            window->height());
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    bool seen_ = false;
};

}  // namespace

void ReportFirstPaint(QWidget& window)
{
    if (qEnvironmentVariableIsEmpty("QRXM_REPORT_FIRST_PAINT"))
        return;
    window.installEventFilter(new TFirstPaintFilter(&window));
}
