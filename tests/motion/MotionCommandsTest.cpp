/*
 * Clicks the Step/Dir page's motion buttons on a window connected to a simulated module and checks
 * the exact frames each click sends, the velocity Board then holds, and the RPS and RPM the page
 * derives from it. The StepDir fixture clears the frame log before each click, so only that
 * click's frames are compared. A second group sets microstep resolution and DEdge on the DRVCTRL
 * page, runs a velocity, and types into the full-steps combo box to check the speed arithmetic,
 * the box's digits-only filter, and choosing from its item list.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "app/QRXM_DB718Main.h"
#include "board/Board.h"
#include "link/ModuleExchange.h"
#include "monitor/LiveHelpers.h"
#include "support/WindowHarness.h"
#include "toolkit/TSpinEdit.h"
#include "toolkit/TStaticText.h"

namespace {

// A connected window on the Step/Dir page with an empty frame log.
struct StepDir
{
    // Declared before w, so the reference binds to a window that already exists.
    WindowHarness h;
    TFormEval953Main& w = *h.window;

    // Clears after showing the page, so the log holds nothing from connecting or showing it.
    StepDir()
    {
        h.ShowPage(Find<QWidget>(w, "TabStepDir"));
        h.sim.ClearFrames();
    }
    void Set(TSpinEdit* edit, std::int64_t value) { edit->SetValue(value); }
    // Clears first, so the returned frames are only the ones this click sent.
    std::vector<ModuleCommand> Click(QPushButton* button)
    {
        h.sim.ClearFrames();
        h.Click(button);
        return h.sim.Frames();
    }
    // Joins both speed boxes as "rps|rpm", giving one string to compare before and after a click.
    QString Speeds() const
    {
        return Find<TStaticText>(w, "StaticMotorRPS")->text() + u'|' + Find<TStaticText>(w, "StaticMotorRPM")->text();
    }
};

TEST(MotionCommands, RotateSendsAccelerationStallThenTheSignedVelocity)
{
    StepDir s;
    s.Set(Find<TSpinEdit>(s.w, "EditStepDirAcceleration"), 1000);
    s.Set(Find<TSpinEdit>(s.w, "EditStopOnStall"), 0);
    s.Set(Find<TSpinEdit>(s.w, "EditStepDirVelocity"), -500);
    const auto frames = s.Click(Find<QPushButton>(s.w, "BtnStepDirRun"));
    // Each frame is nine bytes: 01, the command, the type, 00, the value big-endian, then the low
    // byte of the sum of the first eight. In the first frame 1000 is 03 E8 and 01+05+05+03+E8 =
    // 0x1F6, so it ends F6; -500 becomes FF FF FE 0C. The order is acceleration, stall (B5 is
    // 181), then rotate.
    EXPECT_EQ(Hex(frames), QStringLiteral("01 05 05 00 00 00 03 E8 F6\n"
                                          "01 05 B5 00 00 00 00 00 BB\n"
                                          "01 01 00 00 FF FF FE 0C 0A"));
    EXPECT_EQ(s.w.Board().ActualVelocity(), -500);
    EXPECT_TRUE(Find<TStaticText>(s.w, "StaticMotorRPS")->text().startsWith(u'-')) << s.Speeds().toStdString();
}

TEST(MotionCommands, StopBrakesAtTheMaximumWhenNoAccelerationIsSet)
{
    StepDir s;
    // An acceleration of 0 is sent as 65535 in parameter 5 ahead of the stop frame; any other
    // value is sent as set. Each row runs at 1000 first, so every Stop has a velocity to clear.
    const struct { std::int64_t acceleration; std::int32_t sent; } rows[] = {{0, 65535}, {1000, 1000}, {131000, 131000}};
    for (const auto& row : rows) {
        s.Set(Find<TSpinEdit>(s.w, "EditStepDirVelocity"), 1000);
        s.Click(Find<QPushButton>(s.w, "BtnStepDirRun"));
        ASSERT_EQ(s.w.Board().ActualVelocity(), 1000);
        s.Set(Find<TSpinEdit>(s.w, "EditStepDirAcceleration"), row.acceleration);
        const auto frames = s.Click(Find<QPushButton>(s.w, "BtnStepDirStop"));
        EXPECT_EQ(frames, (std::vector<ModuleCommand>{Frame(kCmdSetParameter, 5, row.sent), Frame(kCmdStop, 0, 0)}))
            << row.acceleration;
        EXPECT_EQ(s.w.Board().ActualVelocity(), 0);
        EXPECT_EQ(s.Speeds(), QStringLiteral("0.000|0.000")) << "the DRVCTRL group was read at connect";
    }
}

TEST(MotionCommands, MovesWriteTheRampThenMoveAbsoluteOrRelative)
{
    StepDir s;
    s.Set(Find<TSpinEdit>(s.w, "EditStepDirAcceleration"), 2000);
    s.Set(Find<TSpinEdit>(s.w, "EditStepDirVelocity"), 3200);
    s.Set(Find<TSpinEdit>(s.w, "EditStopOnStall"), 100);
    s.Set(Find<TSpinEdit>(s.w, "EditPosition"), -200);
    const struct { QPushButton* button; std::uint8_t type;
    } rows[] = {
        {Find<QPushButton>(s.w, "BtnStepDirMoveRel"), kMoveRelative},
        {Find<QPushButton>(s.w, "BtnStepDirMoveAbs"), kMoveAbsolute},
    };
    for (const auto& row : rows) {
        // Reset to 0, so each button must set the velocity to 3200 on its own.
        s.w.Board().SetActualVelocityForTests(0);
        const auto frames = s.Click(row.button);
        // Acceleration (5), velocity (4) and stall (181) go before the move, which carries the
        // position; only the move type differs between the two buttons.
        EXPECT_EQ(frames, (std::vector<ModuleCommand>{Frame(kCmdSetParameter, 5, 2000), Frame(kCmdSetParameter, 4, 3200),
                                                      Frame(kCmdSetParameter, 181, 100), Frame(kCmdMove, row.type, -200)}))
            << Hex(frames).toStdString();
        EXPECT_EQ(s.w.Board().ActualVelocity(), 3200);
    }
    // -200 is FF FF FF 38, and 01+04+01+FF+FF+FF+38 = 0x33B, so the last byte is 3B.
    EXPECT_EQ(Hex({Frame(kCmdMove, kMoveRelative, -200)}), QStringLiteral("01 04 01 00 FF FF FF 38 3B"));
}

TEST(MotionCommands, EnableAndDisableSendOneFrameAndLeaveTheSpeedsAlone)
{
    StepDir s;
    s.Set(Find<TSpinEdit>(s.w, "EditStepDirVelocity"), 1000);
    s.Click(Find<QPushButton>(s.w, "BtnStepDirRun"));
    const QString speeds = s.Speeds();
    // A refresh would recompute from this and show something else.
    s.w.Board().DerivedForTests().MotorMicroSteps = 1;
    // Each button sends a single driver-stage frame, 0 to disable and 1 to enable, and the
    // simulated driver follows it.
    EXPECT_EQ(s.Click(Find<QPushButton>(s.w, "BtnStepDirDisable")),
              std::vector<ModuleCommand>{Frame(kCmdDriverStage, 0, 0)});
    EXPECT_FALSE(s.h.sim.DriverEnabled());
    EXPECT_EQ(s.Click(Find<QPushButton>(s.w, "BtnStepDirEnable")),
              std::vector<ModuleCommand>{Frame(kCmdDriverStage, 0, 1)});
    EXPECT_TRUE(s.h.sim.DriverEnabled());
    EXPECT_EQ(s.Speeds(), speeds);
    EXPECT_EQ(s.w.Board().ActualVelocity(), 1000);
}

TEST(MotionCommands, ClearedEditsSendTheirMinimum)
{
    StepDir s;
    for (TSpinEdit* edit :
         {Find<TSpinEdit>(s.w, "EditStepDirAcceleration"), Find<TSpinEdit>(s.w, "EditStepDirVelocity"),
          Find<TSpinEdit>(s.w, "EditPosition"), Find<TSpinEdit>(s.w, "EditStopOnStall")})
        edit->SetText(QString());
    // An empty edit counts as its minimum: 0 for acceleration and stall, -131000 for velocity,
    // INT32_MIN for position. The move still sets the Board velocity to -131000, and Stop with no
    // acceleration sends 65535.
    EXPECT_EQ(s.Click(Find<QPushButton>(s.w, "BtnStepDirMoveAbs")),
              (std::vector<ModuleCommand>{Frame(kCmdSetParameter, 5, 0), Frame(kCmdSetParameter, 4, -131000),
                                          Frame(kCmdSetParameter, 181, 0), Frame(kCmdMove, 0, INT32_MIN)}));
    EXPECT_EQ(s.w.Board().ActualVelocity(), -131000);
    EXPECT_EQ(s.Click(Find<QPushButton>(s.w, "BtnStepDirRun")),
              (std::vector<ModuleCommand>{Frame(kCmdSetParameter, 5, 0), Frame(kCmdSetParameter, 181, 0),
                                          Frame(kCmdRotate, 0, -131000)}));
    EXPECT_EQ(s.Click(Find<QPushButton>(s.w, "BtnStepDirStop")),
              (std::vector<ModuleCommand>{Frame(kCmdSetParameter, 5, 65535), Frame(kCmdStop, 0, 0)}));
}

TEST(MotionCommands, AMissingFirstReplyEndsTheClickAndKeepsTheSpeeds)
{
    StepDir s;
    s.Set(Find<TSpinEdit>(s.w, "EditStepDirVelocity"), 1000);
    s.Click(Find<QPushButton>(s.w, "BtnStepDirRun"));
    const QString speeds = s.Speeds();
    // 1000 / (16 × 200) = 0.3125 rps, shown as 0.313; times 60 gives 18.750 rpm.
    ASSERT_EQ(speeds, QStringLiteral("0.313|18.750"));

    s.h.sim.SetSilent(true);
    s.Set(Find<TSpinEdit>(s.w, "EditStepDirVelocity"), -3200);
    // With no reply to the first frame the click ends. No further frames are sent, one error box
    // appears, and the Board velocity and both speeds keep what the earlier run left.
    const auto frames = s.Click(Find<QPushButton>(s.w, "BtnStepDirRun"));
    EXPECT_EQ(frames, std::vector<ModuleCommand>{Frame(kCmdSetParameter, 5, 0)}) << "the rest is not sent";
    ASSERT_EQ(WindowHarness::ErrorBoxes().size(), 1u);
    EXPECT_EQ(WindowHarness::ErrorBoxes()[0], QStringLiteral("The board does not respond!"));
    EXPECT_EQ(s.w.Board().ActualVelocity(), 1000);
    EXPECT_EQ(s.Speeds(), speeds);

    // Stop fails the same way, so the velocity stays at 1000 and a second box appears.
    s.Click(Find<QPushButton>(s.w, "BtnStepDirStop"));
    EXPECT_EQ(s.w.Board().ActualVelocity(), 1000) << "a failed Stop does not clear it either";
    EXPECT_EQ(WindowHarness::ErrorBoxes().size(), 2u);
}

TEST(VelocityCalculator, WorkedExamplesThroughTheControls)
{
    StepDir s;
    // The rows fit rps = velocity / (microsteps × full steps), doubled with DEdge, and rpm = 60 ×
    // rps. Values are rounded to five significant digits and shown with three decimals, or in E
    // form for the 123456 row. So 144 / 7 = 20.5714 gives 20.571, and 1234.2857 gives 1234.300. -1
    // / 102400 shows 0.000 with no sign, while its rpm rounds to -0.001.
    const struct { int velocity; const char* mres; bool dedge; const char* fullSteps; const char* rps; const char* rpm; } rows[] = {
        {1000, "16", false, "200", "0.313", "18.750"},
        {1000, "16", true, "200", "0.625", "37.500"},
        {-3200, "16", false, "200", "-1.000", "-60.000"},
        {200, "Fullstep", false, "200", "1.000", "60.000"},
        {144, "Fullstep", false, "7", "20.571", "1234.300"},
        {1000, "256", false, "400", "0.010", "0.586"},
        {-1, "256", false, "400", "0.000", "-0.001"},
        {123456, "Fullstep", false, "1", "1.2346E005", "7.4074E006"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.velocity) + " " + row.mres + (row.dedge ? " dedge " : " ") + row.fullSteps);
        s.h.ShowPage(Find<QWidget>(s.w, "TabDrvCtrl1"));
        const int index = Find<QComboBox>(s.w, "CbDrvCtrlMRes")->findText(QString::fromLatin1(row.mres));
        ASSERT_GE(index, 0);
        Find<QComboBox>(s.w, "CbDrvCtrlMRes")->setCurrentIndex(index);
        Find<QCheckBox>(s.w, "CheckDrvCtrlDEdge")->setChecked(row.dedge);
        // Set writes the chosen resolution and DEdge on DRVCTRL before the row's run on the
        // Step/Dir page.
        s.h.Click(Find<QPushButton>(s.w, "BtnDrvCtrlSet"));
        s.h.ShowPage(Find<QWidget>(s.w, "TabStepDir"));
        s.Set(Find<TSpinEdit>(s.w, "EditStepDirVelocity"), row.velocity);
        ASSERT_EQ(Find<TSpinEdit>(s.w, "EditStepDirVelocity")->Value(), row.velocity);
        s.h.Click(Find<QPushButton>(s.w, "BtnStepDirRun"));
        // Changing the edit text alone recomputes both speeds; no click follows it.
        Find<QComboBox>(s.w, "CbMotorFullSteps")->setEditText(QString::fromLatin1(row.fullSteps));
        EXPECT_EQ(Find<TStaticText>(s.w, "StaticMotorRPS")->text(), QString::fromLatin1(row.rps));
        EXPECT_EQ(Find<TStaticText>(s.w, "StaticMotorRPM")->text(), QString::fromLatin1(row.rpm));
    }
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());
}

TEST(VelocityCalculator, TheFullStepsBoxTakesDigitsOnly)
{
    StepDir s;
    s.Set(Find<TSpinEdit>(s.w, "EditStepDirVelocity"), 1000);
    s.Click(Find<QPushButton>(s.w, "BtnStepDirRun"));
    ASSERT_EQ(s.Speeds(), QStringLiteral("0.313|18.750"));

    // The window must be active for the focus, and so the typed keys, to reach the combo box's
    // line edit.
    s.w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.w.windowHandle()));
    Find<QComboBox>(s.w, "CbMotorFullSteps")->setFocus(Qt::TabFocusReason);
    Find<QComboBox>(s.w, "CbMotorFullSteps")->lineEdit()->end(false);
    // Keys go where the user's keys go: to the widget that has the focus.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    QTest::keyClicks(focus, QStringLiteral("a,.-x"));
    EXPECT_EQ(Find<QComboBox>(s.w, "CbMotorFullSteps")->currentText(), QStringLiteral("200"))
        << "letters and signs are dropped";
    QTest::keyClick(focus, Qt::Key_Backspace);
    EXPECT_EQ(Find<QComboBox>(s.w, "CbMotorFullSteps")->currentText(), QStringLiteral("20"));
    // 1000 / (16 × 20) = 3.125 rps and 187.500 rpm.
    EXPECT_EQ(s.Speeds(), QStringLiteral("3.125|187.500"));
    QTest::keyClick(focus, Qt::Key_Backspace);
    QTest::keyClick(focus, Qt::Key_Backspace);
    EXPECT_EQ(Find<QComboBox>(s.w, "CbMotorFullSteps")->currentText(), QString());
    EXPECT_EQ(s.Speeds(), QStringLiteral("|")) << "an empty box clears both speeds";
    // The q is dropped, leaving "200"; the cursor then goes home so that Delete removes the
    // leading 2.
    QTest::keyClicks(focus, QStringLiteral("2q00"));
    // Delete still deletes, with the text X11 gives the key.
    Find<QComboBox>(s.w, "CbMotorFullSteps")->lineEdit()->home(false);
    QTest::sendKeyEvent(QTest::Click, focus, Qt::Key_Delete, QChar(0x7F), Qt::NoModifier);
    EXPECT_EQ(Find<QComboBox>(s.w, "CbMotorFullSteps")->currentText(), QStringLiteral("00"));
    // Typing 2 in front of "00" restores 200 and the original 0.313 and 18.750.
    QTest::keyClicks(focus, QStringLiteral("2"));
    EXPECT_EQ(Find<QComboBox>(s.w, "CbMotorFullSteps")->currentText(), QStringLiteral("200"));
    EXPECT_EQ(s.Speeds(), QStringLiteral("0.313|18.750"));
}

TEST(VelocityCalculator, TheFullStepsBoxUsesWhatIsTyped)
{
    StepDir s;
    s.Set(Find<TSpinEdit>(s.w, "EditStepDirVelocity"), 1000);
    s.Click(Find<QPushButton>(s.w, "BtnStepDirRun"));
    s.w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.w.windowHandle()));
    Find<QComboBox>(s.w, "CbMotorFullSteps")->setFocus(Qt::TabFocusReason);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);

    // Each a start of an item ("200", "72"): nothing may complete it.
    const struct { const char* typed; const char* speeds; } rows[] = {
        {"20", "3.125|187.500"},
        {"7", "8.929|535.710"},
        {"40", "1.563|93.750"},
    };
    for (const auto& row : rows) {
        // Cleared before each row, so the typed digits replace what was there instead of extending
        // it.
        Find<QComboBox>(s.w, "CbMotorFullSteps")->setEditText(QString());
        QTest::keyClicks(focus, QString::fromLatin1(row.typed));
        EXPECT_EQ(Find<QComboBox>(s.w, "CbMotorFullSteps")->currentText(), QString::fromLatin1(row.typed));
        EXPECT_EQ(s.Speeds(), QString::fromLatin1(row.speeds)) << row.typed;
    }

    // Alt and Ctrl+Alt type characters too: the filter holds for them.
    Find<QComboBox>(s.w, "CbMotorFullSteps")->setEditText(QStringLiteral("7"));
    Find<QComboBox>(s.w, "CbMotorFullSteps")->lineEdit()->end(false);
    QTest::keyClick(focus, Qt::Key_X, Qt::AltModifier);
    QTest::keyClick(focus, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(focus, Qt::Key_Minus, Qt::AltModifier | Qt::ShiftModifier);
    // The text still reads "7" after all three modified keys.
    EXPECT_EQ(Find<QComboBox>(s.w, "CbMotorFullSteps")->currentText(), QStringLiteral("7"));
    // Ctrl alone is an editing shortcut: select all, then type over it.
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focus, QStringLiteral("9"));
    EXPECT_EQ(Find<QComboBox>(s.w, "CbMotorFullSteps")->currentText(), QStringLiteral("9"));

    // Choosing from the list still works.
    const struct { const char* item; const char* speeds; } items[] = {
        {"72", "0.868|52.083"}, {"200", "0.313|18.750"}, {"400", "0.156|9.375"}};
    for (const auto& item : items) {
        const int index = Find<QComboBox>(s.w, "CbMotorFullSteps")->findText(QString::fromLatin1(item.item));
        ASSERT_GE(index, 0);
        // Picks through the open popup: the row is made current and Return chooses it, as from the
        // keyboard. The speeds follow, for example 1000 / (16 × 72) = 0.868 rps.
        Find<QComboBox>(s.w, "CbMotorFullSteps")->showPopup();
        QAbstractItemView* list = Find<QComboBox>(s.w, "CbMotorFullSteps")->view();
        ASSERT_TRUE(list->isVisible());
        const QModelIndex at = list->model()->index(index, 0);
        list->setCurrentIndex(at);
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_EQ(Find<QComboBox>(s.w, "CbMotorFullSteps")->currentText(), QString::fromLatin1(item.item));
        EXPECT_EQ(s.Speeds(), QString::fromLatin1(item.speeds)) << item.item;
    }
}

} // namespace
