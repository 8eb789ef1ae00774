#include "app/QRXM_DB718Main.h"

#include "link/Frame.h"
#include "motion/StopAcceleration.h"
#include "toolkit/TSpinEdit.h"

namespace {
constexpr std::uint8_t kParamVelocity = 4;
constexpr std::uint8_t kParamAcceleration = 5;
constexpr std::uint8_t kParamStopOnStall = 181;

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
    w.ExecuteCommand(kModuleAddress, kCmdSetParameter, kParamAcceleration, kMotor, Read(w.EditStepDirAcceleration), true, true);
    w.ExecuteCommand(kModuleAddress, kCmdSetParameter, kParamVelocity, kMotor, Read(w.EditStepDirVelocity), true, true);
    w.ExecuteCommand(kModuleAddress, kCmdSetParameter, kParamStopOnStall, kMotor, Read(w.EditStopOnStall), true, true);
    w.ExecuteCommand(kModuleAddress, kCmdMove, type, kMotor, Read(w.EditPosition), true, true);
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
    ExecuteCommand(kModuleAddress, kCmdSetParameter, kParamAcceleration, kMotor, Read(EditStepDirAcceleration), true, true);
    ExecuteCommand(kModuleAddress, kCmdSetParameter, kParamStopOnStall, kMotor, Read(EditStopOnStall), true, true);
    ExecuteCommand(kModuleAddress, kCmdRotate, 0, kMotor, Read(EditStepDirVelocity), true, true);
    ActualVelocity = Read(EditStepDirVelocity);
    CbMotorFullStepsChange();
}

void TFormEval953Main::BtnStepDirStopClick()
{
    ExecuteCommand(kModuleAddress, kCmdSetParameter, kParamAcceleration, kMotor,
                   StopAcceleration(Read(EditStepDirAcceleration)), true, true);
    ExecuteCommand(kModuleAddress, kCmdStop, 0, kMotor, 0, true, true);
    ActualVelocity = 0;
    CbMotorFullStepsChange();
}

void TFormEval953Main::BtnStepDirEnableClick()
{
    ExecuteCommand(kModuleAddress, kCmdDriverStage, 0, kMotor, 1, true, true);
}

void TFormEval953Main::BtnStepDirDisableClick()
{
    ExecuteCommand(kModuleAddress, kCmdDriverStage, 0, kMotor, 0, true, true);
}
