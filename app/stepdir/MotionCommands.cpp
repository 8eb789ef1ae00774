/*
 * Turns the Step/Dir edits into motion commands. Each motion handler wraps the page's four spin
 * edits in a TStepDirEdits, passes it to the board, then refreshes the speed calculator.
 * TStepDirEdits holds only pointers and reads an edit each time the board asks for one of its
 * values.
 */
#include "app/stepdir/StepDirPage.h"

#include <memory>

#include "app/calc/SpeedGroup.h"
#include "board/Board.h"
#include "toolkit/TSpinEdit.h"

// Every value is read as its exchange is built: an edit changed while an
// earlier exchange of the same click waits counts for the later ones.

namespace {

class TStepDirEdits : public TMotionSource
{
public:
    TStepDirEdits(const TSpinEdit* acceleration, const TSpinEdit* velocity, const TSpinEdit* position,
                  const TSpinEdit* stopOnStall)
        : acceleration_(acceleration), velocity_(velocity), position_(position), stopOnStall_(stopOnStall)
    {
    }
    std::int32_t Acceleration() const override { return Read(acceleration_); }
    std::int32_t Velocity() const override { return Read(velocity_); }
    std::int32_t Position() const override { return Read(position_); }
    std::int32_t StopOnStall() const override { return Read(stopOnStall_); }

private:
    // Narrowed by a plain cast; the ranges the page gives these edits all lie within int32.
    static std::int32_t Read(const TSpinEdit* edit) { return static_cast<std::int32_t>(edit->Value()); }
    const TSpinEdit* acceleration_;
    const TSpinEdit* velocity_;
    const TSpinEdit* position_;
    const TSpinEdit* stopOnStall_;
};

} // namespace

std::unique_ptr<TMotionSource> TStepDirPage::StepDirEdits() const
{
    // A new source object is made for each command, wrapping the same four edits.
    return std::make_unique<TStepDirEdits>(EditStepDirAcceleration, EditStepDirVelocity, EditPosition, EditStopOnStall);
}

void TStepDirPage::BtnStepDirMoveAbsClick()
{
    board_.MoveTo(*StepDirEdits());
    // After the board call, the speed calculator is refreshed through its full-steps handler;
    // Enable and Disable skip this step.
    speed_->CbMotorFullStepsChange();
}

void TStepDirPage::BtnStepDirMoveRelClick()
{
    board_.MoveBy(*StepDirEdits());
    speed_->CbMotorFullStepsChange();
}

void TStepDirPage::BtnStepDirRunClick()
{
    board_.Rotate(*StepDirEdits());
    speed_->CbMotorFullStepsChange();
}

void TStepDirPage::BtnStepDirStopClick()
{
    // Stop also passes the edits, so the board can read any of the four values while building its
    // exchange.
    board_.Stop(*StepDirEdits());
    speed_->CbMotorFullStepsChange();
}

void TStepDirPage::BtnStepDirEnableClick()
{
    board_.Driver(true);
}

void TStepDirPage::BtnStepDirDisableClick()
{
    board_.Driver(false);
}
