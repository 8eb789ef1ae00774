#include "app/QRXM_DB718Main.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTabWidget>

#include "link/ModuleParameters.h"
#include "link/ModuleExchange.h"
#include "link/serial/async32.h"
#include "monitor/StatusPoll.h"

namespace {
struct PollStopped {};

// The reads hold user input back while they wait, and when the main loop
// comes round the next poll message is already queued: the glib dispatcher
// then hands the held-back input on with the flags of the last nested wait,
// which exclude it again, so no click or key would ever get through while
// the poll runs. Between two cycles no exchange waits; let it in here.
void LetHeldBackInputIn()
{
    if (QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher())
        dispatcher->wakeUp();  // the window system's source is looked at only after a wake-up
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
} // namespace

void PostStatusPoll(QObject* window)
{
    QCoreApplication::postEvent(window, new QEvent(static_cast<QEvent::Type>(WM_STATUS_POLL)));
}

void TFormEval953Main::PageControlChange()
{
    if (PollPageShowing() && Comm32->Enabled()) {
        // One poll message circulates at most: switching between the two
        // poll pages must not start a second loop.
        if (PollPending)
            return;
        PollPending = true;
        PostStatusPoll(this);
    }
}

void TFormEval953Main::BtnDrvStatusResetClick()
{
    ResetFlag = true;
}

bool TFormEval953Main::PollPageShowing() const
{
    QWidget* page = PageControl->currentWidget();
    return page == TabDrvStatus || page == TabGraph;
}

void TFormEval953Main::StatusPollGuard() const
{
    if (!PollPageShowing())
        throw PollStopped{};
    if (!Comm32->Enabled())
        throw PollStopped{};
}

StatusReading TFormEval953Main::RunStatusCycle()
{
    const auto low8 = [](std::int32_t value) { return static_cast<std::uint8_t>(value); };
    const auto low16 = [](std::int32_t value) { return static_cast<std::uint16_t>(value); };
    StatusReading reading;
    StatusPollGuard();
    reading.ampTrim = low8(Exchange->GetParameter(kParAmpTrim));

    StatusPollGuard();
    reading.position = low16(Exchange->GetParameter(kParMicroStep));

    StatusPollGuard();
    reading.loadWatch = low16(Exchange->GetParameter(kParLoadWatch));

    StatusPollGuard();
    reading.flags = low8(Exchange->GetParameter(kParFlags));

    StatusPollGuard();
    reading.pin = (Exchange->GetParameter(kParLwTstPin) & 1) != 0;

    StatusPollGuard();
    if (ResetFlag) {
        ResetFlag = false;
        Exchange->Execute(kCmdDriverStage, 0, kDriverStageOff);
        Exchange->Execute(kCmdDriverStage, 0, kDriverStageOn);
        reading.resetServed = true;
    }
    return reading;
}

void TFormEval953Main::WMStatusPoll()
{
    if (Exchange->Busy()) {
        // Never run a cycle inside another exchange's wait; re-post when it ends.
        PollDeferred = true;
        return;
    }
    try {
        const StatusReading reading = RunStatusCycle();
        ShowStatus(reading);

        // Before the graph is invalidated, so that its paint still falls
        // into the next cycle's first wait.
        LetHeldBackInputIn();

        StatusPollGuard();
        emit StatusReadingReady(reading);
    } catch (...) {
        // The loop stops silently; a page change starts it again.
        PollPending = false;
        LetHeldBackInputIn();
        return;
    }
    PostStatusPoll(this);
}
