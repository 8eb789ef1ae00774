#include "app/QRXM_DB718Main.h"

#include "link/ModuleExchange.h"
#include "motion/StopAcceleration.h"
#include "toolkit/TSpinEdit.h"

namespace {
std::int32_t Read(const TSpinEdit* edit)
{
    return static_cast<std::int32_t>(edit->Value());
}
} // namespace

// Every value is read as its exchange is built: an edit changed while an
// earlier exchange of the same click waits counts for the later ones.

namespace {
void Move(TFormEval953Main& w, std::uint8_t type)
{
    w.Exchange->SetParameter(kParAcceleration, Read(w.EditStepDirAcceleration));
    w.Exchange->SetParameter(kParMaxVelocity, Read(w.EditStepDirVelocity));
    w.Exchange->SetParameter(kParStopOnStall, Read(w.EditStopOnStall));
    w.Exchange->Execute(kCmdMove, type, Read(w.EditPosition));
    w.ActualVelocity = Read(w.EditStepDirVelocity);
    w.CbMotorFullStepsChange();
}
} // namespace

void TFormEval953Main::BtnStepDirMoveAbsClick()
{
    Move(*this, kMoveAbsolute);
}

void TFormEval953Main::BtnStepDirMoveRelClick()
{
    Move(*this, kMoveRelative);
}

void TFormEval953Main::BtnStepDirRunClick()
{
    Exchange->SetParameter(kParAcceleration, Read(EditStepDirAcceleration));
    Exchange->SetParameter(kParStopOnStall, Read(EditStopOnStall));
    Exchange->Execute(kCmdRotate, 0, Read(EditStepDirVelocity));
    ActualVelocity = Read(EditStepDirVelocity);
    CbMotorFullStepsChange();
}

void TFormEval953Main::BtnStepDirStopClick()
{
    Exchange->SetParameter(kParAcceleration, StopAcceleration(Read(EditStepDirAcceleration)));
    Exchange->Execute(kCmdStop, 0, 0);
    ActualVelocity = 0;
    CbMotorFullStepsChange();
}

void TFormEval953Main::BtnStepDirEnableClick()
{
    Exchange->Execute(kCmdDriverStage, 0, kDriverStageOn);
}

void TFormEval953Main::BtnStepDirDisableClick()
{
    Exchange->Execute(kCmdDriverStage, 0, kDriverStageOff);
}
