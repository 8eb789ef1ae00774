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
    StatusReading reading;
    const auto read = [&](std::uint8_t parameter, StatusValue value, auto store) {
        StatusPollGuard();
        store(Exchange->GetParameter(parameter));
        ShowStatus(reading, value);
    };
    read(kParAmpTrim, StatusValue::AmpTrim, [&](std::int32_t v) { reading.ampTrim = static_cast<std::uint8_t>(v); });
    read(kParMicroStep, StatusValue::Position,
         [&](std::int32_t v) { reading.position = static_cast<std::uint16_t>(v); });
    read(kParLoadWatch, StatusValue::LoadWatch,
         [&](std::int32_t v) { reading.loadWatch = static_cast<std::uint16_t>(v); });
    read(kParFlags, StatusValue::Flags, [&](std::int32_t v) { reading.flags = static_cast<std::uint8_t>(v); });
    read(kParLwTstPin, StatusValue::Pin, [&](std::int32_t v) { reading.pin = (v & 1) != 0; });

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
