/*
 * Builds the Step/Dir page: one group with four spin edits and four motion buttons, a second group
 * with Enable and Disable, and a speed calculator group. Every button runs its handler through
 * RunBoardButton with the page's actions and board, except Stop, which uses RunBoardButtonFirst.
 * The handlers read the edits when the board builds each exchange, not when the button is clicked.
 */
#include "app/stepdir/StepDirPage.h"

#include <QGroupBox>
#include <QLabel>
#include <limits>

#include "app/BoardButton.h"
#include "app/Widgets.h"
#include "app/calc/SpeedGroup.h"
#include "board/Board.h"
#include "toolkit/Application.h"
#include "toolkit/TSpinEdit.h"

namespace {

// Each edit starts at 0 within its range; the label is required, because it names the edit for
// accessibility and becomes its buddy, so the label's mnemonic focuses the edit.
TSpinEdit* MakeSpin(QWidget* parent, const char* name, std::int64_t minimum, std::int64_t maximum,
                    const QRect& geometry, QLabel* label)
{
    auto* edit = new TSpinEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetRange(minimum, maximum);
    edit->SetValue(0);
    edit->setGeometry(geometry);
    edit->setAccessibleName(PlainCaption(label->text()));
    label->setBuddy(edit);
    return edit;
}

} // namespace

TStepDirPage::TStepDirPage(TBoard& board, TBoardActions& actions, QWidget* parent)
    : QWidget(parent), board_(board), actions_(actions)
{
    setObjectName(QStringLiteral("TabStepDir"));
    setAutoFillBackground(true);
    QWidget* page = this;
    auto* GrpStepDir = new QGroupBox(QStringLiteral(" Step/Dir "), page);
    GrpStepDir->setObjectName(QStringLiteral("GrpStepDir"));
    GrpStepDir->setGeometry(8, 3, 213, 223);

    // Position and stop-on-stall use the full int32 span, so values inside their limits fit the
    // int32 the motion source returns.
    constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
    QWidget* g = GrpStepDir;
    QLabel* LblStepDirAcceleration = MakeLabel(g, "LblStepDirAcceleration", QStringLiteral("&Acceleration (pps/s):"), 12, 19);
    EditStepDirAcceleration = MakeSpin(g, "EditStepDirAcceleration", 0, 131000, {126, 16, 75, 22}, LblStepDirAcceleration);
    QLabel* LblStepDirVelocity = MakeLabel(g, "LblStepDirVelocity", QStringLiteral("&Velocity (pps):"), 12, 47);
    // Velocity alone admits negative values, down to -131000; acceleration and stop-on-stall start
    // at 0.
    EditStepDirVelocity = MakeSpin(g, "EditStepDirVelocity", -131000, 131000, {126, 44, 75, 22}, LblStepDirVelocity);
    QLabel* LblPosition = MakeLabel(g, "LblPosition", QStringLiteral("&Position (microsteps):"), 12, 75);
    EditPosition = MakeSpin(g, "EditPosition", kInt32Min, kInt32Max, {126, 72, 75, 22}, LblPosition);
    // Alt+S belongs to the Stop button, the control a user reaches for in a hurry.
    QLabel* LblStopOnStall = MakeLabel(g, "LblStopOnStall", QStringLiteral("S&top on  stall (pps):"), 12, 103);
    EditStopOnStall = MakeSpin(g, "EditStopOnStall", 0, kInt32Max, {126, 100, 75, 22}, LblStopOnStall);
    // Buttons sit in two columns at x 12 and 126, in rows 141 and 172; the right column lines up
    // with the edits at x 126.
    BtnStepDirMoveAbs = MakeButton(g, "BtnStepDirMoveAbs", QStringLiteral("&Move (abs)"), {12, 141, 75, 25});
    BtnStepDirMoveRel = MakeButton(g, "BtnStepDirMoveRel", QStringLiteral("M&ove (rel)"), {126, 141, 75, 25});
    BtnStepDirRun = MakeButton(g, "BtnStepDirRun", QStringLiteral("&Rotate"), {12, 172, 75, 25});
    BtnStepDirStop = MakeButton(g, "BtnStepDirStop", QStringLiteral("&Stop"), {126, 172, 75, 25});

    auto* GrpQRX95x = new QGroupBox(QStringLiteral(" QRX95x "), page);
    GrpQRX95x->setObjectName(QStringLiteral("GrpQRX95x"));
    GrpQRX95x->setGeometry(228, 3, 185, 121);
    BtnStepDirEnable = MakeButton(GrpQRX95x, "BtnStepDirEnable", QStringLiteral("&Enable"), {13, 16, 75, 25});
    BtnStepDirDisable = MakeButton(GrpQRX95x, "BtnStepDirDisable", QStringLiteral("&Disable"), {94, 16, 75, 25});

    connect(BtnStepDirMoveAbs, &QPushButton::clicked, this, [this] { RunBoardButton(actions_, board_, [this] { BtnStepDirMoveAbsClick(); }); });
    connect(BtnStepDirMoveRel, &QPushButton::clicked, this, [this] { RunBoardButton(actions_, board_, [this] { BtnStepDirMoveRelClick(); }); });
    connect(BtnStepDirRun, &QPushButton::clicked, this, [this] { RunBoardButton(actions_, board_, [this] { BtnStepDirRunClick(); }); });
    // Stop alone goes through RunBoardButtonFirst; the other five share RunBoardButton.
    connect(BtnStepDirStop, &QPushButton::clicked, this, [this] { RunBoardButtonFirst(actions_, board_, [this] { BtnStepDirStopClick(); }); });
    connect(BtnStepDirEnable, &QPushButton::clicked, this, [this] { RunBoardButton(actions_, board_, [this] { BtnStepDirEnableClick(); }); });
    connect(BtnStepDirDisable, &QPushButton::clicked, this, [this] { RunBoardButton(actions_, board_, [this] { BtnStepDirDisableClick(); }); });

    // Tab order inside the groups, then group after group.
    QWidget::setTabOrder(EditStepDirAcceleration, EditStepDirVelocity);
    QWidget::setTabOrder(EditStepDirVelocity, EditPosition);
    QWidget::setTabOrder(EditPosition, EditStopOnStall);
    QWidget::setTabOrder(EditStopOnStall, BtnStepDirMoveAbs);
    QWidget::setTabOrder(BtnStepDirMoveAbs, BtnStepDirMoveRel);
    QWidget::setTabOrder(BtnStepDirMoveRel, BtnStepDirRun);
    QWidget::setTabOrder(BtnStepDirRun, BtnStepDirStop);
    // Focus leaves the Step/Dir group at Stop and enters the second group at Enable.
    QWidget::setTabOrder(BtnStepDirStop, BtnStepDirEnable);
    QWidget::setTabOrder(BtnStepDirEnable, BtnStepDirDisable);

    // The motion handlers call into this group after every command, so it must exist before any
    // button can be clicked.
    speed_ = new TSpeedGroup(board_, page);
}
