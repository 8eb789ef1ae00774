#include "app/calc/SpeedGroup.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "app/Widgets.h"
#include "board/Board.h"
#include "motion/Calculators.h"
#include "motion/NumberFormat.h"
#include "toolkit/Application.h"
#include "toolkit/TStaticText.h"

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

TSpeedGroup::TSpeedGroup(const TBoard& board, QWidget* parent)
    : QGroupBox(QStringLiteral(" Velocity calculations "), parent), board_(board)
{
    setObjectName(QStringLiteral("GrpSpeed"));
    setGeometry(228, 130, 185, 96);
    QWidget* g = this;
    QLabel* LblMotorFullSteps = MakeLabel(g, "LblMotorFullSteps", QStringLiteral("Full steps:"), 12, 19);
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
    QLabel* LblMotorRPM = MakeLabel(g, "LblMotorRPM", QStringLiteral("rpm:"), 12, 44);
    StaticMotorRPM = MakeValueBox(g, "StaticMotorRPM", QStringLiteral("0"), {63, 43, 59, 17}, LblMotorRPM->text());
    LblMotorRPM->setBuddy(StaticMotorRPM);
    QLabel* LblMotorRPS = MakeLabel(g, "LblMotorRPS", QStringLiteral("rps:"), 12, 67);
    StaticMotorRPS = MakeValueBox(g, "StaticMotorRPS", QStringLiteral("0"), {63, 66, 59, 17}, LblMotorRPS->text());
    LblMotorRPS->setBuddy(StaticMotorRPS);
    connect(CbMotorFullSteps, &QComboBox::editTextChanged, this, [this] { RunHandler([this] { CbMotorFullStepsChange(); }); });
}

void TSpeedGroup::CbMotorFullStepsChange()
{
    const SpeedResult r = CalcSpeed(board_.ActualVelocity(), board_.Derived().MotorMicroSteps, board_.Derived().DoubleEdge,
                                    ParseFullSteps(CbMotorFullSteps->currentText()));
    if (!r.valid) {
        StaticMotorRPM->clear();
        StaticMotorRPS->clear();
        return;
    }
    StaticMotorRPM->setText(FormatCalcValue(r.rpm));
    StaticMotorRPS->setText(FormatCalcValue(r.rps));
}
