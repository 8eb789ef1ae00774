#pragma once

#include <QGroupBox>

class QLabel;
class TBoard;
class TFloatSpinEdit;
class TStaticText;

// "Current calculation" on the LWCSCONF page: the motor current from the
// sense resistor typed here and the current scale and sense voltage last
// exchanged with the module.
class TCurrentGroup : public QGroupBox
{
    Q_OBJECT
public:
    TCurrentGroup(const TBoard& board, QWidget* parent);

    TFloatSpinEdit* RSenseEdit() const { return EditRSense; }
    void EditRSenseChange();

private:
    const TBoard& board_;
    TFloatSpinEdit* EditRSense = nullptr;
    TStaticText* StaticCurrentRMS = nullptr;
    TStaticText* StaticCurrentPeak = nullptr;
};
