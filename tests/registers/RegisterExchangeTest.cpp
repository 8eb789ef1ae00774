/*
 * Checks that each register page's Set and Get buttons exchange the expected frames with the
 * simulated module, and that replies reach the fields, the combo lists and the board's derived
 * state. Every click goes through the fixture, which shows the button's page before clicking it.
 * The simulated module records each frame it receives, and ClearFrames empties that record so a
 * check sees one click's traffic only. Frame lists are compared through Hex, so both the byte
 * values and their order count. Later tests silence the module partway through a group and check
 * that the handler stops there, shows one error box, and leaves derived values and status texts as
 * they were.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/registers/RegisterPage.h"
#include "board/Board.h"
#include "registers/RegisterTestSupport.h"
#include "toolkit/TSpinEdit.h"
#include "toolkit/TStaticText.h"

namespace {

// Each test starts from a window the harness built with a connection, and with the frame record
// emptied.
class RegisterExchange : public ::testing::Test
{
protected:
    // A failed connection stops the test here. Clearing the frames drops whatever the connection
    // itself exchanged, so expected lists hold only frames caused by the test's clicks.
    void SetUp() override
    {
        ASSERT_TRUE(&w.Board().Comm() && w.ConnectedPortItem()) << "the window did not connect to the simulated module";
        h.sim.ClearFrames();
    }

    // Shows the button's page first, so the click goes to a button on the page in view.
    void ClickOn(QWidget* page, QPushButton* button)
    {
        h.ShowPage(page);
        h.Click(button);
    }

    // Declared before w on purpose: members are initialized in declaration order, so w binds to
    // the window only after the harness has made it.
    WindowHarness h{true};
    TFormEval953Main& w = *h.window;
};

// ---------------------------------------------------------------------------
// Set: the frames each group sends, byte for byte and in order

TEST_F(RegisterExchange, EachSetSendsItsFieldsInModuleOrder)
{
    // DRVCTRL: INTPOL forces "16", the program may still pick another item.
    Find<QCheckBox>(w, "CheckDrvCtrlIntpol")->setChecked(true);
    Find<QCheckBox>(w, "CheckDrvCtrlDEdge")->setChecked(true);
    Find<QComboBox>(w, "CbDrvCtrlMRes")->setCurrentIndex(7);
    // CHOPCONF standard; the const. Toff fields hold values that must not go out.
    Find<QComboBox>(w, "CbChopConfTbl")->setCurrentIndex(3);
    Find<QComboBox>(w, "CbChopConfChm")->setCurrentIndex(0);
    Find<QComboBox>(w, "CbChopConfHDec")->setCurrentIndex(2);
    // In the standard branch HEnd goes out with 3 added and HStart with 1 taken off. So -3 becomes
    // 0 in 165 and 8 becomes 7 in 166, while 164 carries the HDec index 2.
    Find<TSpinEdit>(w, "EditChopConfHEnd")->SetValue(-3);
    Find<TSpinEdit>(w, "EditChopConfHStart")->SetValue(8);
    Find<TSpinEdit>(w, "EditChopConfTOff")->SetValue(15);
    Find<QCheckBox>(w, "CheckChopConfRndTf")->setChecked(true);
    Find<QCheckBox>(w, "CheckChopConfFDMode")->setChecked(true);
    // Sine offset 12 and fast decay 15 belong to the const. Toff group. No expected CHOPCONF frame
    // below carries them.
    Find<TSpinEdit>(w, "EditChopConfSineWaveOffset")->SetValue(12);
    Find<QComboBox>(w, "CbChopConfFastDecayTime")->setCurrentIndex(15);
    // AMPTRIM
    Find<QComboBox>(w, "CbAmpTrimATIMin")->setCurrentIndex(1);
    Find<QComboBox>(w, "CbAmpTrimATDN")->setCurrentIndex(3);
    Find<TSpinEdit>(w, "EditAmpTrimATMax")->SetValue(15);
    Find<QComboBox>(w, "CbAmpTrimATUP")->setCurrentIndex(2);
    Find<TSpinEdit>(w, "EditAmpTrimATMin")->SetValue(9);
    // LWCSCONF
    Find<QCheckBox>(w, "CheckLWSConfSFilt")->setChecked(true);
    Find<TSpinEdit>(w, "EditLWSConfLWT")->SetValue(-64);
    Find<TSpinEdit>(w, "EditLWSConfCurrentScale")->SetValue(31);
    // DRVCONF: the module numbers VSENSE before SDOFF, TST last.
    Find<QComboBox>(w, "CbDrvConfSLPH")->setCurrentIndex(3);
    Find<QComboBox>(w, "CbDrvConfSLPL")->setCurrentIndex(1);
    Find<QCheckBox>(w, "CheckDrvConfDisS2G")->setChecked(true);
    Find<QComboBox>(w, "CbDrvConfTS2G")->setCurrentIndex(2);
    // SDOff is set before VSense here, yet the expected frames go out by parameter number: 179
    // before 183, with 185 last.
    Find<QCheckBox>(w, "CheckDrvConfSDOff")->setChecked(true);
    Find<QComboBox>(w, "CbDrvConfVSense")->setCurrentIndex(1);
    Find<QCheckBox>(w, "CheckDrvConfTestMode")->setChecked(true);

    // The order inside each expected list is the order on the wire, since the whole Hex sequence
    // is compared.
    const struct {
        QWidget* page;
        QPushButton* button;
        std::vector<ModuleCommand> frames;
    } rows[] = {
        {Find<QWidget>(w, "TabDrvCtrl1"), Find<QPushButton>(w, "BtnDrvCtrlSet"),
         SetFrames({{160, 1}, {161, 1}, {140, 7}})},
        {Find<QWidget>(w, "TabChopConf"), Find<QPushButton>(w, "BtnChopConfSet"),
         SetFrames({{162, 3}, {163, 0}, {164, 2}, {165, 0}, {166, 7}, {167, 15}, {184, 1}})},
        {Find<QWidget>(w, "TabAmpTrim"), Find<QPushButton>(w, "BtnAmpTrimSet"),
         SetFrames({{168, 1}, {169, 3}, {170, 15}, {171, 2}, {172, 9}})},
        {Find<QWidget>(w, "TabLwsConf"), Find<QPushButton>(w, "BtnLWSConfSet"),
         SetFrames({{173, 1}, {174, -64}, {6, 31}})},
        {Find<QWidget>(w, "TabDrvConf"), Find<QPushButton>(w, "BtnDrvConfSet"),
         SetFrames({{175, 3}, {176, 1}, {177, 1}, {178, 2}, {179, 1}, {183, 1}, {185, 1}})},
    };
    // Cleared per row, so one button's frames never spill into the next comparison.
    for (const auto& row : rows) {
        h.sim.ClearFrames();
        ClickOn(row.page, row.button);
        EXPECT_EQ(Hex(h.sim.Frames()), Hex(row.frames)) << row.button->objectName().toStdString();
    }
    // All five Sets were answered: no error box appeared.
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());

    // -64 goes out as a signed 32-bit number, most significant byte first.
    const ModuleCommand lwt = Frame(kCmdSetParameter, 174, -64);
    // Bytes 4 to 7 of a frame carry the value. -64 in 32-bit two's complement is 0xFFFFFFC0, high
    // byte first.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(lwt.data()) + 4, 4).toHex(' ').toUpper(),
              QByteArray("FF FF FF C0"));
    // The simulated module kept the value signed, not as 0xFFFFFFC0 read unsigned.
    EXPECT_EQ(h.sim.Parameter(174), -64);
}

// Chm index 1 selects the const. Toff branch. Its FDMODE, fast decay and sine offset fields then
// fill 164 to 166 in place of the hysteresis fields.
TEST_F(RegisterExchange, ConstToffSetSendsOnlyItsOwnFields)
{
    Find<QComboBox>(w, "CbChopConfTbl")->setCurrentIndex(2);
    Find<QComboBox>(w, "CbChopConfChm")->setCurrentIndex(1);
    Find<QCheckBox>(w, "CheckChopConfFDMode")->setChecked(true);
    // Worked: index 10 is 8 + 2. Bit 3 goes to bit 0 of 164 and the low three bits, 2, go to 166.
    // FDMODE adds 2 to 164, giving 3.
    Find<QComboBox>(w, "CbChopConfFastDecayTime")->setCurrentIndex(10);  // "10 - 320 clk"
    // The offset goes out with 3 added, so -3 is sent as 0 in 165.
    Find<TSpinEdit>(w, "EditChopConfSineWaveOffset")->SetValue(-3);
    Find<TSpinEdit>(w, "EditChopConfTOff")->SetValue(4);
    Find<QCheckBox>(w, "CheckChopConfRndTf")->setChecked(false);
    // Standard fields with values that would differ if they went out.
    Find<QComboBox>(w, "CbChopConfHDec")->setCurrentIndex(1);
    Find<TSpinEdit>(w, "EditChopConfHEnd")->SetValue(9);
    Find<TSpinEdit>(w, "EditChopConfHStart")->SetValue(5);
    ClickOn(Find<QWidget>(w, "TabChopConf"), Find<QPushButton>(w, "BtnChopConfSet"));
    // HDec 1, HEnd 9 and HStart 5 show up in no frame; 164 to 166 carry only const. Toff values.
    EXPECT_EQ(Hex(h.sim.Frames()),
              Hex(SetFrames({{162, 2}, {163, 1}, {164, 3}, {165, 0}, {166, 2}, {167, 4}, {184, 0}})));
    EXPECT_EQ(h.sim.Parameter(164), 3);
    EXPECT_EQ(h.sim.Parameter(166), 2);

    // A fast decay time up to 7 leaves bit 0 of 164 clear; FDMODE off leaves bit 1 clear.
    Find<QCheckBox>(w, "CheckChopConfFDMode")->setChecked(false);
    // Index 7 fits in three bits, so 166 gets 7 and 164 gets 0, FDMODE being off.
    Find<QComboBox>(w, "CbChopConfFastDecayTime")->setCurrentIndex(7);
    h.sim.ClearFrames();
    ClickOn(Find<QWidget>(w, "TabChopConf"), Find<QPushButton>(w, "BtnChopConfSet"));
    EXPECT_EQ(Hex(h.sim.Frames()),
              Hex(SetFrames({{162, 2}, {163, 1}, {164, 0}, {165, 0}, {166, 7}, {167, 4}, {184, 0}})));
}

TEST_F(RegisterExchange, AValueTypedBeyondTheRangeGoesOutClampedAlsoByTheAccessKey)
{
    h.ShowPage(Find<QWidget>(w, "TabChopConf"));
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.windowHandle()));
    Find<QComboBox>(w, "CbChopConfChm")->setCurrentIndex(0);
    // Key_unknown marks the mouse row. The other row reaches the Set button by its Alt+S access
    // key.
    const struct { const char* how; Qt::Key key; } rows[] = {{"mouse", Qt::Key_unknown}, {"Alt+S", Qt::Key_S}};
    for (const auto& row : rows) {
        Find<TSpinEdit>(w, "EditChopConfTOff")->setFocus();
        // Emptied first, so the typed keys leave exactly "20", which is above the field's range
        // until a Set runs.
        Find<TSpinEdit>(w, "EditChopConfTOff")->SetText(QString());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("20"));
        ASSERT_EQ(w.RegisterFields().FieldValue(FieldId::TOff), 20) << "typed, not yet clamped";
        h.sim.ClearFrames();
        if (row.key == Qt::Key_unknown)
            h.Click(Find<QPushButton>(w, "BtnChopConfSet"));
        else
            QTest::keyClick(QApplication::focusWidget(), row.key, Qt::AltModifier);
        // The access key's click comes a moment later, from the event loop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.sim.Frames().size() >= 7 && !w.Board().Exchange().Busy(); }, 5000))
            << row.how;
        // Clamped to 15 on the wire and in the field's text alike, for both ways of pressing Set.
        EXPECT_EQ(h.sim.Parameter(167), 15) << row.how;
        EXPECT_EQ(Find<TSpinEdit>(w, "EditChopConfTOff")->Text(), QStringLiteral("15")) << row.how;
        // Exactly seven frames: one CHOPCONF Set, with nothing extra from the wait or the access
        // key.
        EXPECT_EQ(h.sim.Frames().size(), 7u) << row.how;
    }
}

// ---------------------------------------------------------------------------
// Get: the frames each group reads and what the replies show

TEST_F(RegisterExchange, EachGetReadsItsFieldsAndShowsTheReplies)
{
    // Replies the simulated module will give. 0x7FFFFFFF for LWT must clamp, and only the low byte
    // 0x11 of parameter 6 may reach CS.
    const std::pair<uint8_t, int32_t> params[] = {
        {160, 0}, {161, 1}, {140, 8},                                   // DRVCTRL
        {162, 1}, {163, 0}, {164, 3}, {165, 20}, {166, 7}, {167, 9}, {184, 1},  // CHOPCONF standard
        {168, 1}, {169, 2}, {170, 11}, {171, 3}, {172, 4},                // AMPTRIM
        {173, 1}, {174, 0x7FFFFFFF}, {6, 0x1234511},                      // LWCSCONF: LWT clamps, CS low byte
        {175, 2}, {176, 3}, {177, 1}, {178, 1}, {179, 1}, {183, 1}, {185, 1},  // DRVCONF
    };
    for (const auto& [n, v] : params)
        h.sim.SetParameter(n, v);

    const struct {
        QWidget* page;
        QPushButton* button;
        std::vector<ModuleCommand> frames;
    } rows[] = {
        {Find<QWidget>(w, "TabDrvCtrl1"), Find<QPushButton>(w, "BtnDrvCtrlGet"), GetFrames({160, 161, 140})},
        {Find<QWidget>(w, "TabChopConf"), Find<QPushButton>(w, "BtnChopConfGet"),
         GetFrames({162, 163, 164, 165, 166, 167, 184})},
        {Find<QWidget>(w, "TabAmpTrim"), Find<QPushButton>(w, "BtnAmpTrimGet"), GetFrames({168, 169, 170, 171, 172})},
        {Find<QWidget>(w, "TabLwsConf"), Find<QPushButton>(w, "BtnLWSConfGet"), GetFrames({173, 174, 6})},
        {Find<QWidget>(w, "TabDrvConf"), Find<QPushButton>(w, "BtnDrvConfGet"),
         GetFrames({175, 176, 177, 178, 179, 183, 185})},
    };
    // Each Get reads its group's parameters in the same order the matching Set writes them.
    for (const auto& row : rows) {
        h.sim.ClearFrames();
        ClickOn(row.page, row.button);
        EXPECT_EQ(Hex(h.sim.Frames()), Hex(row.frames)) << row.button->objectName().toStdString();
    }
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());

    // Starts from all current values and overwrites only the shown ones, so the final equality
    // also proves that no other field moved.
    RegisterValues expected = w.RegisterFields().CurrentValues();
    // Worked: the HEnd reply 20 minus 3 is 17, which clamps to 12. The HStr reply 7 plus 1 is 8.
    // LWT 0x7FFFFFFF clamps to 63, and CS takes the low byte 0x11, which is 17.
    const std::pair<FieldId, int> shown[] = {
        {FieldId::Intpol, 0}, {FieldId::DEdge, 1}, {FieldId::MRes, 8},
        {FieldId::Tbl, 1}, {FieldId::Chm, 0}, {FieldId::HDec, 3}, {FieldId::HEnd, 12}, {FieldId::HStr, 8},
        {FieldId::TOff, 9}, {FieldId::RndTf, 1},
        {FieldId::ATIMin, 1}, {FieldId::ATDN, 2}, {FieldId::ATMax, 11}, {FieldId::ATUP, 3}, {FieldId::ATMin, 4},
        {FieldId::SFilt, 1}, {FieldId::LWT, 63}, {FieldId::CS, 17},
        {FieldId::SLPH, 2}, {FieldId::SLPL, 3}, {FieldId::DisS2G, 1}, {FieldId::TS2G, 1}, {FieldId::VSense, 1},
        {FieldId::SDOff, 1}, {FieldId::TestMode, 1},
    };
    for (const auto& [id, value] : shown) {
        EXPECT_EQ(w.RegisterFields().FieldValue(id), value) << Field(id).controlName;
        expected[id] = value;
    }
    EXPECT_EQ(w.RegisterFields().CurrentValues(), expected);
    // MRes index 8 is the "256" item.
    EXPECT_EQ(Find<QComboBox>(w, "CbDrvCtrlMRes")->currentText(), QStringLiteral("256"));
    EXPECT_TRUE(Find<QComboBox>(w, "CbDrvCtrlMRes")->isEnabled()) << "INTPOL read as 0 re-enables MRES";

    // The derived state follows the clamped field values.
    EXPECT_EQ(w.Board().Derived().MotorMicroSteps, 256u);
    // Derived values follow the fields after clamping. The MRes item "256" gives 256 micro steps,
    // ATIMin 1 gives the smart current minimum, and VSense read as 1 gives 0.16.
    EXPECT_TRUE(w.Board().Derived().DoubleEdge);
    EXPECT_EQ(w.Board().Derived().SmartCurrentMin, 1u);
    EXPECT_EQ(w.Board().Derived().ATMax, 11u);
    EXPECT_EQ(w.Board().Derived().ATMin, 4u);
    EXPECT_EQ(w.Board().Derived().CurrentScale, 17u);
    EXPECT_DOUBLE_EQ(w.Board().Derived().SenseVoltage, 0.16);
}

// The hysteresis fields get distinct values first, so the checks below can show the Get left them
// alone.
TEST_F(RegisterExchange, ConstToffGetTakesItsBranchAndLeavesTheStandardFields)
{
    Find<QComboBox>(w, "CbChopConfHDec")->setCurrentIndex(2);
    Find<TSpinEdit>(w, "EditChopConfHEnd")->SetValue(7);
    Find<TSpinEdit>(w, "EditChopConfHStart")->SetValue(6);
    h.sim.SetParameter(162, 0);
    h.sim.SetParameter(163, 1);
    h.sim.SetParameter(164, 3);  // FDMODE and the top bit of the fast decay time
    h.sim.SetParameter(165, 4);
    h.sim.SetParameter(166, 5);
    h.sim.SetParameter(167, 2);
    h.sim.SetParameter(184, 0);
    ClickOn(Find<QWidget>(w, "TabChopConf"), Find<QPushButton>(w, "BtnChopConfGet"));

    EXPECT_EQ(Hex(h.sim.Frames()), Hex(GetFrames({162, 163, 164, 165, 166, 167, 184})));
    // Chm reply 1 selects the const. Toff branch for the rest of the reply.
    EXPECT_EQ(Find<QComboBox>(w, "CbChopConfChm")->currentIndex(), 1);
    EXPECT_TRUE(Find<QCheckBox>(w, "CheckChopConfFDMode")->isChecked());
    // Worked: bit 0 of 164 adds 8 to the 5 from 166, giving item 13.
    EXPECT_EQ(Find<QComboBox>(w, "CbChopConfFastDecayTime")->currentIndex(), 13);
    EXPECT_EQ(Find<QComboBox>(w, "CbChopConfFastDecayTime")->currentText(), QStringLiteral("13 - 416 clk"));
    // The offset is read with 3 taken off: 4 becomes 1.
    EXPECT_EQ(Find<TSpinEdit>(w, "EditChopConfSineWaveOffset")->Value(), 1);
    EXPECT_EQ(Find<TSpinEdit>(w, "EditChopConfTOff")->Value(), 2);
    // The standard fields keep their values and are greyed out.
    EXPECT_EQ(Find<QComboBox>(w, "CbChopConfHDec")->currentIndex(), 2);
    EXPECT_EQ(Find<TSpinEdit>(w, "EditChopConfHEnd")->Value(), 7);
    EXPECT_EQ(Find<TSpinEdit>(w, "EditChopConfHStart")->Value(), 6);
    // Both the inputs and their labels of the standard group are disabled.
    for (QWidget* c :
         std::initializer_list<QWidget*>{Find<QComboBox>(w, "CbChopConfHDec"), Find<TSpinEdit>(w, "EditChopConfHEnd"),
                                         Find<TSpinEdit>(w, "EditChopConfHStart"), Find<QLabel>(w, "LblChopConfHDec"),
                                         Find<QLabel>(w, "LblChopConfHEnd"), Find<QLabel>(w, "LblChopConfHStart")})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    for (QWidget* c : std::initializer_list<QWidget*>{
             Find<QCheckBox>(w, "CheckChopConfFDMode"), Find<TSpinEdit>(w, "EditChopConfSineWaveOffset"),
             Find<QComboBox>(w, "CbChopConfFastDecayTime"), Find<QLabel>(w, "LblChopConfSineWaveOffset"),
             Find<QLabel>(w, "LblChopConfFastDecayTime")})
        EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();

    // Bit 1 clear unchecks FDMODE; bit 0 clear keeps the time below 8.
    h.sim.SetParameter(164, 0);
    // With 164 at 0, the time is 166 alone: item 6, and FDMODE unchecked.
    h.sim.SetParameter(166, 6);
    ClickOn(Find<QWidget>(w, "TabChopConf"), Find<QPushButton>(w, "BtnChopConfGet"));
    EXPECT_FALSE(Find<QCheckBox>(w, "CheckChopConfFDMode")->isChecked());
    EXPECT_EQ(Find<QComboBox>(w, "CbChopConfFastDecayTime")->currentIndex(), 6);

    // A fast decay reply beyond the items leaves the list with no selection.
    h.sim.SetParameter(164, 1);
    // 8 + 9 = 17 is past the last item, so the list ends with index -1 and empty text.
    h.sim.SetParameter(166, 9);
    ClickOn(Find<QWidget>(w, "TabChopConf"), Find<QPushButton>(w, "BtnChopConfGet"));
    EXPECT_EQ(Find<QComboBox>(w, "CbChopConfFastDecayTime")->currentIndex(), -1);
    EXPECT_TRUE(Find<QComboBox>(w, "CbChopConfFastDecayTime")->currentText().isEmpty());
}

// A Chm reply of 2 has no list item, yet the reply is still read as const. Toff. Bit 1 of 164 = 2
// checks FDMODE, and widgets of both groups end disabled.
TEST_F(RegisterExchange, ChopperModeBeyondTheListTakesTheConstToffBranchWithBothGroupsOff)
{
    h.sim.SetParameter(163, 2);
    h.sim.SetParameter(164, 2);
    ClickOn(Find<QWidget>(w, "TabChopConf"), Find<QPushButton>(w, "BtnChopConfGet"));
    EXPECT_EQ(Hex(h.sim.Frames()), Hex(GetFrames({162, 163, 164, 165, 166, 167, 184})));
    EXPECT_EQ(Find<QComboBox>(w, "CbChopConfChm")->currentIndex(), -1);
    EXPECT_TRUE(Find<QCheckBox>(w, "CheckChopConfFDMode")->isChecked()) << "the const. Toff branch was read";
    for (QWidget* c : std::initializer_list<QWidget*>{
             Find<QComboBox>(w, "CbChopConfHDec"), Find<TSpinEdit>(w, "EditChopConfHEnd"),
             Find<QCheckBox>(w, "CheckChopConfFDMode"), Find<QComboBox>(w, "CbChopConfFastDecayTime")})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
}

TEST_F(RegisterExchange, HysteresisExtremesRoundTrip)
{
    Find<QComboBox>(w, "CbChopConfChm")->setCurrentIndex(0);
    w.RegisterPage(RegisterGroup::ChopConf).CbChopConfChmChange();
    // -3 and 1 go out as 0 and 0, because HEnd has 3 added and HStart has 1 taken off.
    Find<TSpinEdit>(w, "EditChopConfHEnd")->SetValue(-3);
    Find<TSpinEdit>(w, "EditChopConfHStart")->SetValue(1);
    ClickOn(Find<QWidget>(w, "TabChopConf"), Find<QPushButton>(w, "BtnChopConfSet"));
    EXPECT_EQ(h.sim.Parameter(165), 0);
    EXPECT_EQ(h.sim.Parameter(166), 0);

    // Changed values, so the Get must bring back -3 and 1 from the stored zeros.
    Find<TSpinEdit>(w, "EditChopConfHEnd")->SetValue(12);
    Find<TSpinEdit>(w, "EditChopConfHStart")->SetValue(8);
    ClickOn(Find<QWidget>(w, "TabChopConf"), Find<QPushButton>(w, "BtnChopConfGet"));
    EXPECT_EQ(Find<TSpinEdit>(w, "EditChopConfHEnd")->Value(), -3);
    EXPECT_EQ(Find<TSpinEdit>(w, "EditChopConfHStart")->Value(), 1);
    // The text is checked too, not just the number, so the negative sign must be shown.
    EXPECT_EQ(Find<TSpinEdit>(w, "EditChopConfHEnd")->Text(), QStringLiteral("-3"));
}

TEST_F(RegisterExchange, LoadWatchThresholdUsesAllFourReplyBytes)
{
    // 0xFFFFFFC0 as a signed 32-bit value is -64.
    h.sim.SetParameter(174, static_cast<int32_t>(0xFFFFFFC0u));
    ClickOn(Find<QWidget>(w, "TabLwsConf"), Find<QPushButton>(w, "BtnLWSConfGet"));
    EXPECT_EQ(Find<TSpinEdit>(w, "EditLWSConfLWT")->Value(), -64);
    EXPECT_EQ(Find<TSpinEdit>(w, "EditLWSConfLWT")->Text(), QStringLiteral("-64"));

    // A low byte of 0xC0 under other high bytes is no -64: the four bytes count.
    h.sim.SetParameter(174, 0xC0);
    ClickOn(Find<QWidget>(w, "TabLwsConf"), Find<QPushButton>(w, "BtnLWSConfGet"));
    // 0xC0 read as the whole value is 192, which clamps to 63.
    EXPECT_EQ(Find<TSpinEdit>(w, "EditLWSConfLWT")->Value(), 63);
    h.sim.SetParameter(174, -1);
    ClickOn(Find<QWidget>(w, "TabLwsConf"), Find<QPushButton>(w, "BtnLWSConfGet"));
    EXPECT_EQ(Find<TSpinEdit>(w, "EditLWSConfLWT")->Value(), -1);

    Find<TSpinEdit>(w, "EditLWSConfLWT")->SetValue(-64);
    h.sim.ClearFrames();
    ClickOn(Find<QWidget>(w, "TabLwsConf"), Find<QPushButton>(w, "BtnLWSConfSet"));
    // Frame 0 is SFilt (173), so frames[1] is the LWT frame.
    const auto frames = h.sim.Frames();
    ASSERT_EQ(frames.size(), 3u);
    // 0xAE is 174 and FF FF FF C0 is -64. The last byte, 0x71, equals the low byte of the sum of
    // the eight bytes before it: 1137 = 4 × 256 + 113.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(frames[1].data()), kFrameSize).toHex(' ').toUpper(),
              QByteArray("01 05 AE 00 FF FF FF C0 71"));
}

TEST_F(RegisterExchange, MicroStepResolutionRepliesAndMotorMicroSteps)
{
    const struct { int32_t reply; int index; const char* text; uint32_t microSteps; } rows[] = {
        {0, 0, "Fullstep", 1},
        {4, 4, "16", 16},
        {8, 8, "256", 256},
        {9, -1, "", 1},          // beyond the list: no selection
        {0x104, 4, "16", 16},    // only the low byte counts
    };
    // INTPOL read as 0, so MRes follows each reply and is not forced.
    h.sim.SetParameter(160, 0);
    for (const auto& row : rows) {
        h.sim.SetParameter(140, row.reply);
        // Zeroed before each Get, so every row proves the Get set the micro step count itself.
        w.Board().DerivedForTests().MotorMicroSteps = 0;
        ClickOn(Find<QWidget>(w, "TabDrvCtrl1"), Find<QPushButton>(w, "BtnDrvCtrlGet"));
        EXPECT_EQ(Find<QComboBox>(w, "CbDrvCtrlMRes")->currentIndex(), row.index) << row.reply;
        EXPECT_EQ(Find<QComboBox>(w, "CbDrvCtrlMRes")->currentText(), QString::fromLatin1(row.text)) << row.reply;
        EXPECT_EQ(w.RegisterFields().FieldValue(FieldId::MRes), row.index) << row.reply;
        EXPECT_EQ(w.Board().Derived().MotorMicroSteps, row.microSteps) << row.reply;
    }

    // A Set with no selection sends the -1 the list holds, and counts as one micro step.
    w.RegisterFields().SetFieldValue(FieldId::MRes, 9);
    h.sim.ClearFrames();
    w.Board().DerivedForTests().MotorMicroSteps = 0;
    ClickOn(Find<QWidget>(w, "TabDrvCtrl1"), Find<QPushButton>(w, "BtnDrvCtrlSet"));
    // INTPOL and DEDGE go out as 0, the values the last Get left.
    EXPECT_EQ(Hex(h.sim.Frames()), Hex(SetFrames({{160, 0}, {161, 0}, {140, -1}})));
    EXPECT_EQ(w.Board().Derived().MotorMicroSteps, 1u);
}

TEST_F(RegisterExchange, InterpolationReadFromTheModuleForcesSixteenBeforeMresArrives)
{
    // Set opposite to the replies, so the Get must change both.
    Find<QCheckBox>(w, "CheckDrvCtrlIntpol")->setChecked(false);
    Find<QComboBox>(w, "CbDrvCtrlMRes")->setCurrentIndex(8);
    // INTPOL 1 forces "16", then MRES 2 arrives later and selects item 2, "4".
    h.sim.SetParameter(160, 1);
    h.sim.SetParameter(140, 2);
    ClickOn(Find<QWidget>(w, "TabDrvCtrl1"), Find<QPushButton>(w, "BtnDrvCtrlGet"));
    EXPECT_TRUE(Find<QCheckBox>(w, "CheckDrvCtrlIntpol")->isChecked());
    EXPECT_EQ(Find<QComboBox>(w, "CbDrvCtrlMRes")->currentText(), QStringLiteral("4")) << "MRES is read after INTPOL";
    EXPECT_FALSE(Find<QComboBox>(w, "CbDrvCtrlMRes")->isEnabled());
    EXPECT_FALSE(Find<QLabel>(w, "LblDrvCtrlMRes")->isEnabled());
    // The micro step count follows the list's final item, 4, not the forced 16.
    EXPECT_EQ(w.Board().Derived().MotorMicroSteps, 4u);
}

// ---------------------------------------------------------------------------
// A module that falls silent in the middle of a group

TEST_F(RegisterExchange, SilenceAfterTheFirstReplyStopsTheHandlerAndKeepsTheDerivedState)
{
    // Values the module would hand out, all different from what the fields show.
    const std::pair<uint8_t, int32_t> params[] = {
        {160, 0}, {161, 1}, {140, 8}, {162, 3}, {163, 0}, {164, 3}, {165, 9}, {166, 6}, {167, 11}, {184, 1},
        {168, 1}, {169, 3}, {170, 13}, {171, 3}, {172, 14}, {173, 1}, {174, 33}, {6, 29},
        {175, 3}, {176, 3}, {177, 1}, {178, 3}, {179, 1}, {183, 1}, {185, 1},
    };
    // Every reply differs from the field starts set below, so any field that took a reply would
    // show.
    for (const auto& [n, v] : params)
        h.sim.SetParameter(n, v);
    // Resets each field to its start value, over all FieldCount ids.
    for (int i = 0; i < FieldCount; ++i)
        w.RegisterFields().SetFieldValue(static_cast<FieldId>(i), Field(static_cast<FieldId>(i)).start);
    Find<QCheckBox>(w, "CheckDrvCtrlIntpol")->setChecked(false);

    // Each row expects two frames. The module answers the first and not the second: Gets send
    // command 6 with value 0, Sets send command 5 with the field's value.
    const struct {
        QWidget* page;
        QPushButton* button;
        ModuleCommand first;
        ModuleCommand second;
        bool isGet;
        FieldId firstField;   // a Get shows the first reply
        int firstValue;
    } rows[] = {
        {Find<QWidget>(w, "TabDrvCtrl1"), Find<QPushButton>(w, "BtnDrvCtrlGet"), Frame(6, 160, 0), Frame(6, 161, 0),
         true, FieldId::Intpol, 0},
        {Find<QWidget>(w, "TabDrvCtrl1"), Find<QPushButton>(w, "BtnDrvCtrlSet"), Frame(5, 160, 0), Frame(5, 161, 0),
         false, FieldId::Intpol, 0},
        {Find<QWidget>(w, "TabChopConf"), Find<QPushButton>(w, "BtnChopConfGet"), Frame(6, 162, 0), Frame(6, 163, 0),
         true, FieldId::Tbl, 3},
        {Find<QWidget>(w, "TabChopConf"), Find<QPushButton>(w, "BtnChopConfSet"), Frame(5, 162, 3), Frame(5, 163, 0),
         false, FieldId::Tbl, 3},
        {Find<QWidget>(w, "TabAmpTrim"), Find<QPushButton>(w, "BtnAmpTrimGet"), Frame(6, 168, 0), Frame(6, 169, 0),
         true, FieldId::ATIMin, 1},
        {Find<QWidget>(w, "TabAmpTrim"), Find<QPushButton>(w, "BtnAmpTrimSet"), Frame(5, 168, 1), Frame(5, 169, 0),
         false, FieldId::ATIMin, 1},
        {Find<QWidget>(w, "TabLwsConf"), Find<QPushButton>(w, "BtnLWSConfGet"), Frame(6, 173, 0), Frame(6, 174, 0),
         true, FieldId::SFilt, 1},
        {Find<QWidget>(w, "TabLwsConf"), Find<QPushButton>(w, "BtnLWSConfSet"), Frame(5, 173, 1), Frame(5, 174, 0),
         false, FieldId::SFilt, 1},
        {Find<QWidget>(w, "TabDrvConf"), Find<QPushButton>(w, "BtnDrvConfGet"), Frame(6, 175, 0), Frame(6, 176, 0),
         true, FieldId::SLPH, 3},
        {Find<QWidget>(w, "TabDrvConf"), Find<QPushButton>(w, "BtnDrvConfSet"), Frame(5, 175, 3), Frame(5, 176, 0),
         false, FieldId::SLPH, 3},
    };
    for (const auto& row : rows) {
        const std::string name = row.button->objectName().toStdString();
        const bool ampTrimGet = row.button == Find<QPushButton>(w, "BtnAmpTrimGet");
        // Cleared per row, so the size check counts only this click's box. The module is set
        // answering again before the next click.
        WindowHarness::ErrorBoxes().clear();
        h.sim.SetSilent(false);
        h.ShowPage(row.page);
        const RegisterValues before = w.RegisterFields().CurrentValues();
        // Sentinel values: any of them changing shows the handler went on to its derived state
        // after the silence.
        w.Board().DerivedForTests().MotorMicroSteps = 777;
        w.Board().DerivedForTests().DoubleEdge = true;
        w.Board().DerivedForTests().SmartCurrentMin = 77;
        w.Board().DerivedForTests().ATMax = 55;
        w.Board().DerivedForTests().ATMin = 66;
        w.Board().DerivedForTests().CurrentScale = 99;
        w.Board().DerivedForTests().SenseVoltage = 9.5;
        // Marked texts show whether the currents and speeds were recomputed.
        for (TStaticText* box : {Find<TStaticText>(w, "StaticCurrentRMS"), Find<TStaticText>(w, "StaticCurrentPeak"),
                                 Find<TStaticText>(w, "StaticMotorRPM"), Find<TStaticText>(w, "StaticMotorRPS")})
            box->setText(QStringLiteral("kept"));
        h.sim.ClearFrames();
        {
            SilenceAfter silence(h, 1);
            h.Click(row.button);
        }
        // Only the answered frame and the unanswered one: the handler sent nothing after the
        // silence.
        EXPECT_EQ(Hex(h.sim.Frames()), Hex({row.first, row.second})) << name;
        ASSERT_EQ(WindowHarness::ErrorBoxes().size(), 1u) << name;
        EXPECT_EQ(WindowHarness::ErrorBoxes()[0], QStringLiteral("The board does not respond!")) << name;

        // A Get keeps the one field it received; nothing else changed.
        RegisterValues after = before;
        // Of a Get, only the first reply reached a field. A Set changes no field.
        if (row.isGet)
            after[row.firstField] = row.firstValue;
        EXPECT_EQ(w.RegisterFields().CurrentValues(), after) << name;

        EXPECT_EQ(w.Board().Derived().MotorMicroSteps, 777u) << name;
        EXPECT_TRUE(w.Board().Derived().DoubleEdge) << name;
        // The AMPTRIM Get takes the smart current minimum right after its first field.
        EXPECT_EQ(w.Board().Derived().SmartCurrentMin, ampTrimGet ? 1u : 77u) << name;
        EXPECT_EQ(w.Board().Derived().ATMax, 55u) << name;
        EXPECT_EQ(w.Board().Derived().ATMin, 66u) << name;
        EXPECT_EQ(w.Board().Derived().CurrentScale, 99u) << name;
        EXPECT_EQ(w.Board().Derived().SenseVoltage, 9.5) << name;
        for (TStaticText* box : {Find<TStaticText>(w, "StaticCurrentRMS"), Find<TStaticText>(w, "StaticCurrentPeak"),
                                 Find<TStaticText>(w, "StaticMotorRPM"), Find<TStaticText>(w, "StaticMotorRPS")})
            EXPECT_EQ(box->text(), QStringLiteral("kept")) << name << " " << box->objectName().toStdString();
    }
    // Leaves the module answering for whatever runs next.
    h.sim.SetSilent(false);
}

TEST_F(RegisterExchange, SilentModuleFromTheStartSendsOnlyTheFirstFrame)
{
    // Silent from the first frame, so the LWCS Set stops after 173.
    h.sim.SetSilent(true);
    ClickOn(Find<QWidget>(w, "TabLwsConf"), Find<QPushButton>(w, "BtnLWSConfSet"));
    EXPECT_EQ(Hex(h.sim.Frames()), Hex(SetFrames({{173, 0}})));
    ASSERT_EQ(WindowHarness::ErrorBoxes().size(), 1u);
    EXPECT_EQ(WindowHarness::ErrorBoxes()[0], QStringLiteral("The board does not respond!"));

    // The module answers again: the next click works as if nothing happened.
    h.sim.SetSilent(false);
    h.sim.ClearFrames();
    ClickOn(Find<QWidget>(w, "TabLwsConf"), Find<QPushButton>(w, "BtnLWSConfGet"));
    EXPECT_EQ(Hex(h.sim.Frames()), Hex(GetFrames({173, 174, 6})));
    // Still one box: the old one was not cleared, and the answered Get added none.
    EXPECT_EQ(WindowHarness::ErrorBoxes().size(), 1u);
}

} // namespace
