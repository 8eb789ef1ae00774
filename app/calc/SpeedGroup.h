#pragma once

#include <QGroupBox>

class QComboBox;
class TBoard;
class TStaticText;

// "Velocity calculations" on the Step/Dir page: the motor's turns from the
// velocity last commanded, the microsteps last exchanged and the full steps
// typed here.
class TSpeedGroup : public QGroupBox
{
    Q_OBJECT
public:
    TSpeedGroup(const TBoard& board, QWidget* parent);

    QComboBox* FullStepsBox() const { return CbMotorFullSteps; }
    void CbMotorFullStepsChange();

private:
    const TBoard& board_;
    QComboBox* CbMotorFullSteps = nullptr;
    TStaticText* StaticMotorRPM = nullptr;
    TStaticText* StaticMotorRPS = nullptr;
};
