/*
 * Runs put-off work once a window has first painted: a filter owned by the window catches its
 * first paint event, removes itself and posts the work to the next pass of the event loop.
 */
#include "toolkit/FirstPaint.h"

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
    TFirstPaintFilter(QWidget& window, std::function<void()> work)
        : QObject(&window)
        , work_(std::move(work))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // Removed at once, so later paints never reach it and work_ is moved out only once.
            watched->removeEventFilter(this);
            // Posted: it runs once the whole window is drawn and on its way
            // to the screen, not when its first part starts.
            QTimer::singleShot(0, watched, [this, work = std::move(work_)] {
                // deleteLater, not delete: this lambda still runs inside the filter; the work was
                // moved out, so it outlives it.
                deleteLater();
                work();
            });
        }
        return false;
    }

private:
    std::function<void()> work_;
};

}  // namespace

void AfterFirstPaint(QWidget& window, std::function<void()> work)
{
    window.installEventFilter(new TFirstPaintFilter(window, std::move(work)));
}

void ReportFirstPaint(QWidget& window)
{
    if (qEnvironmentVariableIsEmpty("QRXM_REPORT_FIRST_PAINT"))
        return;
    AfterFirstPaint(window, [&window] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("first-paint %lld %d %d\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                    window.width(), window.height());
        std::fflush(stdout);
        std::_Exit(0);
    });
}
