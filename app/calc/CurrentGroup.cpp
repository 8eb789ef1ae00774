/*
 * Turns a sense resistor typed by the user into the motor's RMS and peak current, using the sense
 * voltage and current scale from the board's derived values. The constructor lays out one resistor
 * edit and two read-only value boxes. Each Change of the edit runs EditRSenseChange through
 * RunHandler, which reads the board afresh on every call, so the boxes show the board's values as
 * they stand at the time of the edit.
 */
#include "app/calc/CurrentGroup.h"

#include <QLabel>

#include "app/Widgets.h"
#include "board/Board.h"
#include "motion/Calculators.h"
#include "motion/NumberFormat.h"
#include "toolkit/Application.h"
#include "toolkit/TSpinEdit.h"

// The board is held by reference, so it must outlive this group.
TCurrentGroup::TCurrentGroup(const TBoard& board, QWidget* parent)
    : QGroupBox(QStringLiteral(" Current calculation "), parent), board_(board)
{
    setObjectName(QStringLiteral("GrpCurrent"));
    setGeometry(308, 56, 185, 96);
    QWidget* g = this;
    QLabel* LblRSense = MakeLabel(g, "LblRSense", QStringLiteral("RSense (ohms):"), 12, 19);
    EditRSense = new TFloatSpinEdit(g);
    EditRSense->setObjectName(QStringLiteral("EditRSense"));
    EditRSense->SetRange(0, 1000);
    EditRSense->SetIncrement(0.01);
    EditRSense->SetMaxTypedLength(6);
    EditRSense->SetValue(0.33);  // before the handler is attached: the boxes keep "0.0" until a calculation
    EditRSense->setGeometry(99, 16, 62, 22);
    EditRSense->setAccessibleName(PlainCaption(LblRSense->text()));
    LblRSense->setBuddy(EditRSense);
    QLabel* LblCurrentRMS = MakeLabel(g, "LblCurrentRMS", QStringLiteral("RMS current (A):"), 12, 44);
    StaticCurrentRMS = MakeValueBox(g, "StaticCurrentRMS", QStringLiteral("0.0"), {99, 44, 62, 17}, LblCurrentRMS->text());
    LblCurrentRMS->setBuddy(StaticCurrentRMS);
    QLabel* LblCurrentPeak = MakeLabel(g, "LblCurrentPeak", QStringLiteral("Peak current (A):"), 12, 67);
    StaticCurrentPeak = MakeValueBox(g, "StaticCurrentPeak", QStringLiteral("0.0"), {99, 67, 62, 17}, LblCurrentPeak->text());
    LblCurrentPeak->setBuddy(StaticCurrentPeak);
    // Connected only after SetValue, so setting the start value computes nothing.
    connect(EditRSense, &TFloatSpinEdit::Change, this, [this] { RunHandler([this] { EditRSenseChange(); }); });
}

void TCurrentGroup::EditRSenseChange()
{
    // The resistor is re-read on every call, so it can also be called from outside to recompute
    // after the board's derived values change.
    const CurrentResult r = CalcCurrent(board_.Derived().SenseVoltage, board_.Derived().CurrentScale, EditRSense->Value());
    if (!r.valid) {
        // No current without a resistor: only the RMS box empties. The peak
        // box keeps the last peak on purpose; that is how the tool shows it.
        StaticCurrentRMS->clear();
        return;
    }
    // Both boxes are written only for a valid result; the invalid branch above returns before
    // this.
    StaticCurrentRMS->setText(FormatCalcValue(r.rms));
    StaticCurrentPeak->setText(FormatCalcValue(r.peak));
}
