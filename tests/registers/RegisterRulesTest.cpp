/*
 * Checks the register window's field rules and page layout through a WindowHarness that holds a
 * TFormEval953Main window. Controls are looked up by object name with Find, and values are read
 * and written through RegisterFields. A rule runs only on a user action, such as a QComboBox
 * activated signal or a click, or on a program write that changes a field's value. A widget index
 * set by the program runs none. Program writes are clamped or mapped to each field's range. The
 * layout test checks, on laid-out pages, that lists are wide enough for their items and that
 * captions stay right of their controls and inside the page.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "app/registers/RegisterPage.h"
#include "board/Board.h"
#include "registers/RegisterTestSupport.h"
#include "support/ChopperGroups.h"
#include "toolkit/TSpinEdit.h"

namespace {


// Both chopper groups: the standard one enabled exactly when `standard`,
// the const. Toff one exactly when `constToff`; the shared fields always.
void ExpectChopperGroups(TFormEval953Main& w, bool standard, bool constToff, const char* where)
{
    // Each control of the standard group must have exactly the enabled state given by `standard`,
    // and `where` names the step in the failure message.
    for (QWidget* c : StandardGroup(w))
        EXPECT_EQ(c->isEnabled(), standard) << where << ": " << c->objectName().toStdString();
    for (QWidget* c : ConstToffGroup(w))
        EXPECT_EQ(c->isEnabled(), constToff) << where << ": " << c->objectName().toStdString();
    // The four shared controls stay enabled in every state, even when no chopper mode is chosen
    // and both groups are greyed out.
    for (QWidget* c : std::initializer_list<QWidget*>{
             Find<QComboBox>(w, "CbChopConfTbl"), Find<QComboBox>(w, "CbChopConfChm"),
             Find<TSpinEdit>(w, "EditChopConfTOff"), Find<QCheckBox>(w, "CheckChopConfRndTf")})
        EXPECT_TRUE(c->isEnabled()) << where << ": " << c->objectName().toStdString();
}

// Drives the mode list with the keyboard so that it emits activated, the signal of a user pick.
// The rule then swaps which group is enabled, and every register value except Chm stays as it was.
TEST(RegisterRules, TheUsersChopperModePickSwapsTheGroupsAndChangesNoValue)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    // The window starts in standard mode: the standard group is enabled and the const. Toff group
    // is greyed out.
    ExpectChopperGroups(w, true, false, "at start");

    // Values in both groups that a rule must not touch.
    Find<QComboBox>(w, "CbChopConfHDec")->setCurrentIndex(3);
    Find<TSpinEdit>(w, "EditChopConfHEnd")->SetValue(-2);
    Find<TSpinEdit>(w, "EditChopConfHStart")->SetValue(7);
    Find<QCheckBox>(w, "CheckChopConfFDMode")->setChecked(true);
    Find<TSpinEdit>(w, "EditChopConfSineWaveOffset")->SetValue(11);
    Find<QComboBox>(w, "CbChopConfFastDecayTime")->setCurrentIndex(12);
    // The snapshot is taken after the edits above, so the later comparisons prove that no rule
    // reset a value in the group it disabled.
    const RegisterValues before = w.RegisterFields().CurrentValues();

    h.ShowPage(Find<QWidget>(w, "TabChopConf"));
    w.activateWindow();
    // The key clicks below go to QApplication::focusWidget(), so the window must be active and the
    // mode list must hold focus before any key is sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.windowHandle()));
    Find<QComboBox>(w, "CbChopConfChm")->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), Find<QComboBox>(w, "CbChopConfChm"));
    // QComboBox emits activated for user interaction but not for setCurrentIndex. The count
    // therefore tells a user pick from a program change.
    QSignalSpy activated(Find<QComboBox>(w, "CbChopConfChm"), &QComboBox::activated);

    // Down moves the list from index 0 to index 1, which holds the text checked next.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);  // the user picks "const. Toff"
    ASSERT_EQ(activated.count(), 1) << "the pick must come as the user's";
    ASSERT_EQ(Find<QComboBox>(w, "CbChopConfChm")->currentText(), QStringLiteral("const. Toff"));
    ExpectChopperGroups(w, false, true, "after picking const. Toff");
    RegisterValues expected = before;
    // The pick is the only value that moves: Chm becomes 1, the index of "const. Toff".
    expected[FieldId::Chm] = 1;
    EXPECT_EQ(w.RegisterFields().CurrentValues(), expected);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);  // and "standard" again
    ASSERT_EQ(activated.count(), 2);
    ExpectChopperGroups(w, true, false, "after picking standard");
    // After going back to standard, every value including Chm equals the snapshot, so both swaps
    // left the hidden group's values alone.
    EXPECT_EQ(w.RegisterFields().CurrentValues(), before);

    // An index set by the program runs no rule: the groups stay as they are.
    Find<QComboBox>(w, "CbChopConfChm")->setCurrentIndex(1);
    ExpectChopperGroups(w, true, false, "after a program change to const. Toff");
    // Calling the page's change handler directly runs the rule that the program's setCurrentIndex
    // skipped.
    w.RegisterPage(RegisterGroup::ChopConf).CbChopConfChmChange();
    ExpectChopperGroups(w, false, true, "once the rule runs");
    // Index -1 leaves no item selected. The rule then disables both mode groups, while the shared
    // controls stay enabled.
    Find<QComboBox>(w, "CbChopConfChm")->setCurrentIndex(-1);
    w.RegisterPage(RegisterGroup::ChopConf).CbChopConfChmChange();
    ExpectChopperGroups(w, false, false, "with no chopper mode");
}

// Checking Intpol forces the MRes list to "16" and greys out the list and its caption. Unchecking
// re-enables them but does not bring back the earlier pick.
TEST(RegisterRules, InterpolationForcesSixteenAndGreysOutMres)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    h.ShowPage(Find<QWidget>(w, "TabDrvCtrl1"));
    // The MRes field value is the list index, and the shown text follows it: index 8 shows "256",
    // 4 shows "16" and 2 shows "4".
    Find<QComboBox>(w, "CbDrvCtrlMRes")->setCurrentIndex(8);
    ASSERT_EQ(Find<QComboBox>(w, "CbDrvCtrlMRes")->currentText(), QStringLiteral("256"));

    h.Click(Find<QCheckBox>(w, "CheckDrvCtrlIntpol"));
    ASSERT_TRUE(Find<QCheckBox>(w, "CheckDrvCtrlIntpol")->isChecked());
    EXPECT_EQ(Find<QComboBox>(w, "CbDrvCtrlMRes")->currentText(), QStringLiteral("16"));
    // The forced "16" is stored as field value 4, its list index.
    EXPECT_EQ(w.RegisterFields().FieldValue(FieldId::MRes), 4);
    EXPECT_FALSE(Find<QComboBox>(w, "CbDrvCtrlMRes")->isEnabled());
    EXPECT_FALSE(Find<QLabel>(w, "LblDrvCtrlMRes")->isEnabled());

    h.Click(Find<QCheckBox>(w, "CheckDrvCtrlIntpol"));
    ASSERT_FALSE(Find<QCheckBox>(w, "CheckDrvCtrlIntpol")->isChecked());
    // Unchecking restores only the enabled state. The list keeps the forced "16" rather than the
    // "256" picked before.
    EXPECT_EQ(Find<QComboBox>(w, "CbDrvCtrlMRes")->currentText(), QStringLiteral("16"));
    EXPECT_TRUE(Find<QComboBox>(w, "CbDrvCtrlMRes")->isEnabled());
    EXPECT_TRUE(Find<QLabel>(w, "LblDrvCtrlMRes")->isEnabled());

    // The program may still set the greyed-out list; setting the state it
    // already has runs no rule.
    w.RegisterFields().SetFieldValue(FieldId::Intpol, 1);
    w.RegisterFields().SetFieldValue(FieldId::MRes, 2);
    // Repeating Intpol = 1 changes no value, so no rule forces 16 over the 2 just written. The
    // list shows "4" and stays greyed out from the earlier change to 1.
    w.RegisterFields().SetFieldValue(FieldId::Intpol, 1);
    EXPECT_EQ(Find<QComboBox>(w, "CbDrvCtrlMRes")->currentText(), QStringLiteral("4"));
    EXPECT_FALSE(Find<QComboBox>(w, "CbDrvCtrlMRes")->isEnabled());
    // No derived state moves by editing alone.
    EXPECT_EQ(w.Board().Derived().MotorMicroSteps, 0u);
}

// Each row writes `set` through RegisterFields and expects `reads` back. Numbers out of range
// clamp to the field's bounds: HEnd -5 reads -3, LWT 100 reads 63 and -100 reads -64, HStr 0 reads
// 1, TOff 20 reads 15. List indexes past the end, or -1, read -1 with empty text.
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
        w.RegisterFields().SetFieldValue(row.id, row.set);
        EXPECT_EQ(w.RegisterFields().FieldValue(row.id), row.reads) << Field(row.id).controlName << " " << row.set;
        // A null text skips the shown-text check for that row.
        if (!row.text)
            continue;
        QWidget* c = w.RegisterFields().Control(row.id);
        // Rows with a text are list or spin fields only: a List field's control is a QComboBox,
        // and every other checked field's control is a TSpinEdit.
        const QString shown = Field(row.id).kind == FieldKind::List ? static_cast<QComboBox*>(c)->currentText()
                                                                    : static_cast<TSpinEdit*>(c)->Text();
        EXPECT_EQ(shown, QString::fromLatin1(row.text)) << Field(row.id).controlName;
    }
    // Text that is no number reads as the field's minimum.
    const struct { TSpinEdit* edit; int minimum;
    } spins[] = {{Find<TSpinEdit>(w, "EditChopConfTOff"), 0},
                 {Find<TSpinEdit>(w, "EditChopConfHStart"), 1},
                 {Find<TSpinEdit>(w, "EditLWSConfLWT"), -64}};
    // Text that is not a number reads as the field's minimum: 0 for TOff, 1 for HStart and -64 for
    // LWT. These are the same bounds the clamps above reach.
    for (const auto& s : spins) {
        s.edit->SetText(QStringLiteral("abc"));
        EXPECT_EQ(s.edit->Value(), s.minimum) << s.edit->objectName().toStdString();
    }
}

TEST(RegisterPages, ListsShowTheirLongestItemAndCaptionsStayClearOfTheRightColumn)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    // Only the current page has been laid out, so its width serves as the right edge that every
    // caption must stay inside.
    const int pageWidth =
        Find<QTabWidget>(w, "PageControl")->currentWidget()->width();  // pages not shown yet are not laid out
    for (const FieldDef& f : Fields()) {
        QWidget* c = w.RegisterFields().Control(f.id);
        if (f.kind == FieldKind::List) {
            // A list narrower than its size hint would cut off its longest item.
            EXPECT_GE(c->width(), c->sizeHint().width()) << f.controlName << " cuts off its longest item";
        }
        if (QLabel* label = w.RegisterFields().Label(f.id)) {
            // QRect::right() is left + width - 1, so a caption starting exactly at right() may
            // touch its control but not overlap it.
            EXPECT_GE(label->x(), c->geometry().right()) << f.controlName;
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->objectName().toStdString();
            EXPECT_LT(label->geometry().right(), pageWidth) << label->objectName().toStdString();
        }
    }
    // On CHOPCONF the left column's captions end before the right column begins.
    int rightColumn = pageWidth;
    // The right column begins at the smallest x among the PageApart controls. Starting from
    // pageWidth keeps the bound at the page edge if that list is empty.
    for (FieldId id : PageApart(RegisterGroup::ChopConf))
        rightColumn = std::min(rightColumn, w.RegisterFields().Control(id)->x());
    for (FieldId id : PageLeftColumn(RegisterGroup::ChopConf)) {
        if (QLabel* label = w.RegisterFields().Label(id)) {
            // Strictly less than: a left-column caption may not reach the first pixel of the right
            // column.
            EXPECT_LT(label->geometry().right(), rightColumn) << label->objectName().toStdString();
        }
    }
}

} // namespace
