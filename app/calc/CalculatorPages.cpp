#include "app/QRXM_DB718Main.h"

#include "board/Board.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "app/Widgets.h"
#include "motion/Calculators.h"
#include "motion/NumberFormat.h"
#include "toolkit/Application.h"
#include "toolkit/TSpinEdit.h"

namespace {

// Ctrl with a letter is an editing shortcut (copy, paste, undo); Alt and
// Ctrl+Alt (AltGr on some keyboards) type characters like any other key.
bool IsEditingShortcut(const QKeyEvent* key)
{
    const Qt::KeyboardModifiers mods = key->modifiers();
    return (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier);
}

// Drops typed characters that are not digits or editing keys before they reach the box.
class FullStepsKeyFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QString text = key->text();
            // Delete is an editing key that X11 reports with the text 0x7F; it types nothing.
            if (key->key() == Qt::Key_Delete)
                return QObject::eventFilter(watched, event);
            if (!text.isEmpty() && !IsEditingShortcut(key)) {
                for (const QChar c : text)
                    if (!FullStepsKeyAllowed(c))
                        return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void TFormEval953Main::BuildCurrentGroup()
{
    GrpCurrent = new QGroupBox(QStringLiteral(" Current calculation "), RegisterPage(RegisterGroup::LwsConf));
    GrpCurrent->setObjectName(QStringLiteral("GrpCurrent"));
    GrpCurrent->setGeometry(308, 56, 185, 96);
    QWidget* g = GrpCurrent;
    LblRSense = MakeLabel(g, "LblRSense", QStringLiteral("RSense (ohms):"), 12, 19);
    EditRSense = new TFloatSpinEdit(g);
    EditRSense->setObjectName(QStringLiteral("EditRSense"));
    EditRSense->SetRange(0, 1000);
    EditRSense->SetIncrement(0.01);
    EditRSense->SetMaxTypedLength(6);
    EditRSense->SetValue(0.33);  // before the handler is attached: the boxes keep "0.0" until a calculation
    EditRSense->setGeometry(99, 16, 62, 22);
    EditRSense->setAccessibleName(PlainCaption(LblRSense->text()));
    LblRSense->setBuddy(EditRSense);
    LblCurrentRMS = MakeLabel(g, "LblCurrentRMS", QStringLiteral("RMS current (A):"), 12, 44);
    StaticCurrentRMS = MakeValueBox(g, "StaticCurrentRMS", QStringLiteral("0.0"), {99, 44, 62, 17}, LblCurrentRMS->text());
    LblCurrentRMS->setBuddy(StaticCurrentRMS);
    LblCurrentPeak = MakeLabel(g, "LblCurrentPeak", QStringLiteral("Peak current (A):"), 12, 67);
    StaticCurrentPeak = MakeValueBox(g, "StaticCurrentPeak", QStringLiteral("0.0"), {99, 67, 62, 17}, LblCurrentPeak->text());
    LblCurrentPeak->setBuddy(StaticCurrentPeak);
    connect(EditRSense, &TFloatSpinEdit::Change, this, [this] { RunHandler([this] { EditRSenseChange(); }); });
}

void TFormEval953Main::BuildSpeedGroup()
{
    GrpSpeed = new QGroupBox(QStringLiteral(" Velocity calculations "), TabStepDir);
    GrpSpeed->setObjectName(QStringLiteral("GrpSpeed"));
    GrpSpeed->setGeometry(228, 130, 185, 96);
    QWidget* g = GrpSpeed;
    LblMotorFullSteps = MakeLabel(g, "LblMotorFullSteps", QStringLiteral("Full steps:"), 12, 19);
    CbMotorFullSteps = new QComboBox(g);
    CbMotorFullSteps->setObjectName(QStringLiteral("CbMotorFullSteps"));
    CbMotorFullSteps->setEditable(true);
    CbMotorFullSteps->setInsertPolicy(QComboBox::NoInsert);
    // What is typed is what counts: no completion from the items (20 would become 200).
    CbMotorFullSteps->setCompleter(nullptr);
    CbMotorFullSteps->addItems({QStringLiteral("72"), QStringLiteral("200"), QStringLiteral("400")});
    CbMotorFullSteps->setCurrentText(QStringLiteral("200"));
    CbMotorFullSteps->setGeometry(63, 16, 49, 21);
    CbMotorFullSteps->setAccessibleName(PlainCaption(LblMotorFullSteps->text()));
    // Typed keys reach the combo box, which has the focus and hands them to
    // its line edit directly, past any filter there: filter at both.
    auto* keyFilter = new FullStepsKeyFilter(CbMotorFullSteps);
    CbMotorFullSteps->installEventFilter(keyFilter);
    CbMotorFullSteps->lineEdit()->installEventFilter(keyFilter);
    LblMotorFullSteps->setBuddy(CbMotorFullSteps);
    LblMotorRPM = MakeLabel(g, "LblMotorRPM", QStringLiteral("rpm:"), 12, 44);
    StaticMotorRPM = MakeValueBox(g, "StaticMotorRPM", QStringLiteral("0"), {63, 43, 59, 17}, LblMotorRPM->text());
    LblMotorRPM->setBuddy(StaticMotorRPM);
    LblMotorRPS = MakeLabel(g, "LblMotorRPS", QStringLiteral("rps:"), 12, 67);
    StaticMotorRPS = MakeValueBox(g, "StaticMotorRPS", QStringLiteral("0"), {63, 66, 59, 17}, LblMotorRPS->text());
    LblMotorRPS->setBuddy(StaticMotorRPS);
    connect(CbMotorFullSteps, &QComboBox::editTextChanged, this, [this] { RunHandler([this] { CbMotorFullStepsChange(); }); });
}

void TFormEval953Main::EditRSenseChange()
{
    const CurrentResult r = CalcCurrent(board_->Derived().SenseVoltage, board_->Derived().CurrentScale, EditRSense->Value());
    if (!r.valid) {
        // No current without a resistor: only the RMS box empties. The peak
        // box keeps the last peak on purpose; that is how the tool shows it.
        StaticCurrentRMS->clear();
        return;
    }
    StaticCurrentRMS->setText(FormatCalcValue(r.rms));
    StaticCurrentPeak->setText(FormatCalcValue(r.peak));
}

void TFormEval953Main::CbMotorFullStepsChange()
{
    const SpeedResult r = CalcSpeed(board_->ActualVelocity(), board_->Derived().MotorMicroSteps, board_->Derived().DoubleEdge,
                                    ParseFullSteps(CbMotorFullSteps->currentText()));
    if (!r.valid) {
        StaticMotorRPM->clear();
        StaticMotorRPS->clear();
        return;
    }
    StaticMotorRPM->setText(FormatCalcValue(r.rpm));
    StaticMotorRPS->setText(FormatCalcValue(r.rps));
}
