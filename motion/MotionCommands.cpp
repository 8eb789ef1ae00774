#include "app/QRXM_DB718Main.h"

#include "board/Board.h"
#include "toolkit/TSpinEdit.h"

// Every value is read as its exchange is built: an edit changed while an
// earlier exchange of the same click waits counts for the later ones.

namespace {

class TStepDirEdits : public TMotionSource
{
public:
    explicit TStepDirEdits(const TFormEval953Main& w)
        : w_(w)
    {
    }
    std::int32_t Acceleration() const override { return Read(w_.EditStepDirAcceleration); }
    std::int32_t Velocity() const override { return Read(w_.EditStepDirVelocity); }
    std::int32_t Position() const override { return Read(w_.EditPosition); }
    std::int32_t StopOnStall() const override { return Read(w_.EditStopOnStall); }

private:
    static std::int32_t Read(const TSpinEdit* edit) { return static_cast<std::int32_t>(edit->Value()); }
    const TFormEval953Main& w_;
};

} // namespace

void TFormEval953Main::BtnStepDirMoveAbsClick()
{
    board_->MoveTo(TStepDirEdits(*this));
    CbMotorFullStepsChange();
}

void TFormEval953Main::BtnStepDirMoveRelClick()
{
    board_->MoveBy(TStepDirEdits(*this));
    CbMotorFullStepsChange();
}

void TFormEval953Main::BtnStepDirRunClick()
{
    board_->Rotate(TStepDirEdits(*this));
    CbMotorFullStepsChange();
}

void TFormEval953Main::BtnStepDirStopClick()
{
    board_->Stop(TStepDirEdits(*this));
    CbMotorFullStepsChange();
}

void TFormEval953Main::BtnStepDirEnableClick()
{
    board_->Driver(true);
}

void TFormEval953Main::BtnStepDirDisableClick()
{
    board_->Driver(false);
}
