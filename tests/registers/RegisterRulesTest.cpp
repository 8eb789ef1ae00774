#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "board/Board.h"
#include "registers/RegisterTestSupport.h"
#include "support/ChopperGroups.h"
#include "toolkit/TSpinEdit.h"

namespace {


// Both chopper groups: the standard one enabled exactly when `standard`,
// the const. Toff one exactly when `constToff`; the shared fields always.
void ExpectChopperGroups(TFormEval953Main& w, bool standard, bool constToff, const char* where)
{
    for (QWidget* c : StandardGroup(w))
        EXPECT_EQ(c->isEnabled(), standard) << where << ": " << c->objectName().toStdString();
    for (QWidget* c : ConstToffGroup(w))
        EXPECT_EQ(c->isEnabled(), constToff) << where << ": " << c->objectName().toStdString();
    for (QWidget* c : std::initializer_list<QWidget*>{w.CbChopConfTbl, w.CbChopConfChm, w.EditChopConfTOff,
                                                      w.CheckChopConfRndTf})
        EXPECT_TRUE(c->isEnabled()) << where << ": " << c->objectName().toStdString();
}

TEST(RegisterRules, TheUsersChopperModePickSwapsTheGroupsAndChangesNoValue)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    ExpectChopperGroups(w, true, false, "at start");

    // Values in both groups that a rule must not touch.
    w.CbChopConfHDec->setCurrentIndex(3);
    w.EditChopConfHEnd->SetValue(-2);
    w.EditChopConfHStart->SetValue(7);
    w.CheckChopConfFDMode->setChecked(true);
    w.EditChopConfSineWaveOffset->SetValue(11);
    w.CbChopConfFastDecayTime->setCurrentIndex(12);
    const RegisterValues before = w.CurrentValues();

    h.ShowPage(w.TabChopConf);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.windowHandle()));
    w.CbChopConfChm->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), w.CbChopConfChm);
    QSignalSpy activated(w.CbChopConfChm, &QComboBox::activated);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);  // the user picks "const. Toff"
    ASSERT_EQ(activated.count(), 1) << "the pick must come as the user's";
    ASSERT_EQ(w.CbChopConfChm->currentText(), QStringLiteral("const. Toff"));
    ExpectChopperGroups(w, false, true, "after picking const. Toff");
    RegisterValues expected = before;
    expected[FieldId::Chm] = 1;
    EXPECT_EQ(w.CurrentValues(), expected);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);  // and "standard" again
    ASSERT_EQ(activated.count(), 2);
    ExpectChopperGroups(w, true, false, "after picking standard");
    EXPECT_EQ(w.CurrentValues(), before);

    // An index set by the program runs no rule: the groups stay as they are.
    w.CbChopConfChm->setCurrentIndex(1);
    ExpectChopperGroups(w, true, false, "after a program change to const. Toff");
    w.CbChopConfChmChange();
    ExpectChopperGroups(w, false, true, "once the rule runs");
    w.CbChopConfChm->setCurrentIndex(-1);
    w.CbChopConfChmChange();
    ExpectChopperGroups(w, false, false, "with no chopper mode");
}

TEST(RegisterRules, InterpolationForcesSixteenAndGreysOutMres)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    h.ShowPage(w.TabDrvCtrl1);
    w.CbDrvCtrlMRes->setCurrentIndex(8);
    ASSERT_EQ(w.CbDrvCtrlMRes->currentText(), QStringLiteral("256"));

    h.Click(w.CheckDrvCtrlIntpol);
    ASSERT_TRUE(w.CheckDrvCtrlIntpol->isChecked());
    EXPECT_EQ(w.CbDrvCtrlMRes->currentText(), QStringLiteral("16"));
    EXPECT_EQ(w.FieldValue(FieldId::MRes), 4);
    EXPECT_FALSE(w.CbDrvCtrlMRes->isEnabled());
    EXPECT_FALSE(w.LblDrvCtrlMRes->isEnabled());

    h.Click(w.CheckDrvCtrlIntpol);
    ASSERT_FALSE(w.CheckDrvCtrlIntpol->isChecked());
    EXPECT_EQ(w.CbDrvCtrlMRes->currentText(), QStringLiteral("16"));
    EXPECT_TRUE(w.CbDrvCtrlMRes->isEnabled());
    EXPECT_TRUE(w.LblDrvCtrlMRes->isEnabled());

    // The program may still set the greyed-out list; setting the state it
    // already has runs no rule.
    w.SetFieldValue(FieldId::Intpol, 1);
    w.SetFieldValue(FieldId::MRes, 2);
    w.SetFieldValue(FieldId::Intpol, 1);
    EXPECT_EQ(w.CbDrvCtrlMRes->currentText(), QStringLiteral("4"));
    EXPECT_FALSE(w.CbDrvCtrlMRes->isEnabled());
    // No derived state moves by editing alone.
    EXPECT_EQ(w.Board().Derived().MotorMicroSteps, 0u);
}

TEST(RegisterRules, ProgramValuesFollowTheFieldRules)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    const struct { FieldId id; int set; int reads; const char* text; } rows[] = {
        {FieldId::HEnd, -5, -3, "-3"},
        {FieldId::LWT, 100, 63, "63"},
        {FieldId::LWT, -100, -64, "-64"},
        {FieldId::HStr, 0, 1, "1"},
        {FieldId::TOff, 20, 15, "15"},
        {FieldId::MRes, 9, -1, ""},
        {FieldId::FDTime, 16, -1, ""},
        {FieldId::VSense, -1, -1, ""},
        {FieldId::SFilt, 7, 1, nullptr},
    };
    for (const auto& row : rows) {
        w.SetFieldValue(row.id, row.set);
        EXPECT_EQ(w.FieldValue(row.id), row.reads) << Field(row.id).controlName << " " << row.set;
        if (!row.text)
            continue;
        QWidget* c = w.FieldControls[std::size_t(row.id)];
        const QString shown = Field(row.id).kind == FieldKind::List ? static_cast<QComboBox*>(c)->currentText()
                                                                    : static_cast<TSpinEdit*>(c)->Text();
        EXPECT_EQ(shown, QString::fromLatin1(row.text)) << Field(row.id).controlName;
    }
    // Text that is no number reads as the field's minimum.
    const struct { TSpinEdit* edit; int minimum; } spins[] = {
        {w.EditChopConfTOff, 0}, {w.EditChopConfHStart, 1}, {w.EditLWSConfLWT, -64}};
    for (const auto& s : spins) {
        s.edit->SetText(QStringLiteral("abc"));
        EXPECT_EQ(s.edit->Value(), s.minimum) << s.edit->objectName().toStdString();
    }
}

TEST(RegisterPages, ListsShowTheirLongestItemAndCaptionsStayClearOfTheRightColumn)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    const int pageWidth = w.PageControl->currentWidget()->width();  // pages not shown yet are not laid out
    for (const FieldDef& f : Fields()) {
        QWidget* c = w.FieldControls[std::size_t(f.id)];
        if (f.kind == FieldKind::List) {
            EXPECT_GE(c->width(), c->sizeHint().width()) << f.controlName << " cuts off its longest item";
        }
        if (QLabel* label = w.FieldLabels[std::size_t(f.id)]) {
            EXPECT_GE(label->x(), c->geometry().right()) << f.controlName;
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->objectName().toStdString();
            EXPECT_LT(label->geometry().right(), pageWidth) << label->objectName().toStdString();
        }
    }
    // On CHOPCONF the left column's captions end before the right column begins.
    int rightColumn = pageWidth;
    for (FieldId id : PageApart(RegisterGroup::ChopConf))
        rightColumn = std::min(rightColumn, w.FieldControls[std::size_t(id)]->x());
    for (FieldId id : PageLeftColumn(RegisterGroup::ChopConf)) {
        if (QLabel* label = w.FieldLabels[std::size_t(id)]) {
            EXPECT_LT(label->geometry().right(), rightColumn) << label->objectName().toStdString();
        }
    }
}

} // namespace
