#include "app/QRXM_DB718Main.h"

#include <QCoreApplication>
#include <QTabWidget>

#include "link/ModuleParameters.h"
#include "link/ModuleExchange.h"
#include "link/serial/async32.h"
#include "monitor/StatusPoll.h"

namespace {
struct PollStopped {};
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

// Each value reaches the page as soon as its reply is in, so a cycle that
// stops half way still shows what it read.
StatusReading TFormEval953Main::RunStatusCycle()
{
    const auto low8 = [](std::int32_t value) { return static_cast<std::uint8_t>(value); };
    const auto low16 = [](std::int32_t value) { return static_cast<std::uint16_t>(value); };
    StatusReading reading;
    StatusPollGuard();
    reading.ampTrim = low8(Exchange->GetParameter(kParAmpTrim));
    ShowStatus(reading, StatusValue::AmpTrim);

    StatusPollGuard();
    reading.position = low16(Exchange->GetParameter(kParMicroStep));
    ShowStatus(reading, StatusValue::Position);

    StatusPollGuard();
    reading.loadWatch = low16(Exchange->GetParameter(kParLoadWatch));
    ShowStatus(reading, StatusValue::LoadWatch);

    StatusPollGuard();
    reading.flags = low8(Exchange->GetParameter(kParFlags));
    ShowStatus(reading, StatusValue::Flags);

    StatusPollGuard();
    reading.pin = (Exchange->GetParameter(kParLwTstPin) & 1) != 0;
    ShowStatus(reading, StatusValue::Pin);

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
    try {
        const StatusReading reading = RunStatusCycle();
        StatusPollGuard();
        emit StatusReadingReady(reading);
    } catch (...) {
        // The loop stops silently; a page change starts it again. A
        // recording ends with it, its file complete.
        PollPending = false;
        StopStatusRecording();
        return;
    }
    PostStatusPoll(this);
}
