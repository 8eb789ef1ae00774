#pragma once

#include <QWidget>
#include <memory>

class QPushButton;
class TBoard;
class TBoardActions;
class TMotionSource;
class TSpeedGroup;
class TSpinEdit;

// The Step/Dir page: the motion edits and buttons, the driver's Enable and
// Disable, and the velocity calculations, which follow each motion command.
class TStepDirPage : public QWidget
{
    Q_OBJECT
public:
    TStepDirPage(TBoard& board, TBoardActions& actions, QWidget* parent);

    TSpeedGroup& Speed() const { return *speed_; }
    TSpinEdit* VelocityEdit() const { return EditStepDirVelocity; }
    TSpinEdit* AccelerationEdit() const { return EditStepDirAcceleration; }
    // In switching order: Rotate, Stop, Move (abs), Move (rel), Enable, Disable.
    QPushButton* RunButton() const { return BtnStepDirRun; }
    QPushButton* StopButton() const { return BtnStepDirStop; }
    QPushButton* MoveAbsButton() const { return BtnStepDirMoveAbs; }
    QPushButton* MoveRelButton() const { return BtnStepDirMoveRel; }
    QPushButton* EnableButton() const { return BtnStepDirEnable; }
    QPushButton* DisableButton() const { return BtnStepDirDisable; }

    void BtnStepDirRunClick();
    void BtnStepDirStopClick();
    void BtnStepDirMoveAbsClick();
    void BtnStepDirMoveRelClick();
    void BtnStepDirEnableClick();
    void BtnStepDirDisableClick();

private:
    std::unique_ptr<TMotionSource> StepDirEdits() const;  // read as each frame is built

    TBoard& board_;
    TBoardActions& actions_;
    TSpinEdit* EditStepDirAcceleration = nullptr;
    TSpinEdit* EditStepDirVelocity = nullptr;
    TSpinEdit* EditPosition = nullptr;
    TSpinEdit* EditStopOnStall = nullptr;
    QPushButton* BtnStepDirRun = nullptr;
    QPushButton* BtnStepDirStop = nullptr;
    QPushButton* BtnStepDirMoveAbs = nullptr;
    QPushButton* BtnStepDirMoveRel = nullptr;
    QPushButton* BtnStepDirEnable = nullptr;
    QPushButton* BtnStepDirDisable = nullptr;
    TSpeedGroup* speed_ = nullptr;
};
