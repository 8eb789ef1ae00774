#include "app/QRXM_DB718Main.h"

#include <QLabel>
#include <QTabWidget>

#include "link/Frame.h"
#include "link/ModuleExchange.h"
#include "link/serial/async32.h"
#include "monitor/StatusDecode.h"
#include "toolkit/StatusPoll.h"
#include "toolkit/TNewLed.h"

namespace {
struct PollStopped {};
} // namespace

void TFormEval953Main::PageControlChange()
{
    QWidget* page = PageControl->currentWidget();
    if ((page == TabDrvStatus || page == TabGraph) && Comm32->Enabled()) {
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

void TFormEval953Main::WMStatusPoll()
{
    const auto guard = [this] {
        QWidget* page = PageControl->currentWidget();
        if (page != TabDrvStatus && page != TabGraph)
            throw PollStopped{};
        if (!Comm32->Enabled())
            throw PollStopped{};
    };
    const auto get = [this](std::uint8_t parameter) {
        ExecuteCommand(kModuleAddress, kCmdGetParameter, parameter, kMotor, 0, true, true);
        return Exchange->RxData;
    };
    try {
        guard();
        const std::uint8_t ampTrim = ReplyLowByte(get(180));
        StaticDrvStatusAT->setText(QString::number(ampTrim));

        guard();
        const std::uint16_t position = ReplyLow16(get(182));
        StaticDrvStatusMStep->setText(QString::number(position));
        const PhaseLamps phases = PhasesFromPosition(position);
        LedDrvStatusPhA->SetLedColor(phases.pha ? lcRed : lcGreen);
        LedDrvStatusPhB->SetLedColor(phases.phb ? lcRed : lcGreen);

        guard();
        const std::uint16_t loadWatch = ReplyLow16(get(206));
        StaticDrvStatusLW->setText(QString::number(loadWatch));

        guard();
        const std::uint8_t flags = ReplyLowByte(get(208));
        for (int i = 0; i < 8; ++i)
            FlagLeds[i]->SetLedColor(FlagBit(flags, 7 - i) ? lcCyan : lcDarkCyan);

        guard();
        const std::uint8_t pin = ReplyLowByte(get(207));
        LedDrvStatusLWPin->SetLedColor(pin & 1 ? lcCyan : lcDarkCyan);

        guard();
        if (ResetFlag) {
            ResetFlag = false;
            ExecuteCommand(kModuleAddress, kCmdDriverStage, 0, kMotor, 0, true, true);
            ExecuteCommand(kModuleAddress, kCmdDriverStage, 0, kMotor, 1, true, true);
        }

        guard();
        AppendGraphSample(loadWatch, ampTrim);
    } catch (...) {
        // The loop stops silently; a page change starts it again.
        PollPending = false;
        return;
    }
    PostStatusPoll(this);
}
