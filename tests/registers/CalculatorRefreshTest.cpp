/*
 * Checks that the current and velocity calculators refresh from the settings last exchanged with
 * the simulated module, not from what the fields hold. Each case fills fields and presses a
 * group's Set or Get. It then compares the module's parameters and the calculator's static texts.
 * SetUp stops a case when no port is connected, because every case exchanges settings with the
 * module.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "board/Board.h"
#include "registers/RegisterTestSupport.h"
#include "toolkit/TSpinEdit.h"
#include "toolkit/TStaticText.h"

namespace {

class CalculatorRefresh : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(w.ConnectedPortItem()) << "not connected"; }

    // The page is shown first, so the button is on the visible tab when it is clicked.
    void ClickOn(QWidget* page, QPushButton* button)
    {
        h.ShowPage(page);
        h.Click(button);
    }

    WindowHarness h{true};
    TFormEval953Main& w = *h.window;
};

TEST_F(CalculatorRefresh, CurrentFollowsDrvConfAndLwsConfSets)
{
    // The rows show how the outputs relate. Moving the sense resistor from 0.33 to 0.15 multiplies
    // the peak by 0.33/0.15, so 0.881 becomes 1.938. The RMS value is the peak over the square
    // root of 2, so 0.881 gives 0.623.
    const struct { int vsense; int cs; double rsense; const char* peak; const char* rms; } rows[] = {
        {0, 0, 0.33, "0.028", "0.019"},
        {0, 15, 0.33, "0.440", "0.311"},
        {0, 31, 0.33, "0.881", "0.623"},
        {1, 31, 0.33, "0.470", "0.332"},
        {0, 31, 0.15, "1.938", "1.370"},
    };
    for (const auto& row : rows) {
        Find<TFloatSpinEdit>(w, "EditRSense")->SetValue(row.rsense);
        Find<QComboBox>(w, "CbDrvConfVSense")->setCurrentIndex(row.vsense);
        Find<TSpinEdit>(w, "EditLWSConfCurrentScale")->SetValue(row.cs);
        ClickOn(Find<QWidget>(w, "TabDrvConf"), Find<QPushButton>(w, "BtnDrvConfSet"));
        ClickOn(Find<QWidget>(w, "TabLwsConf"), Find<QPushButton>(w, "BtnLWSConfSet"));
        // Parameter 179 holds VSENSE and parameter 6 holds CS, which shows that both Sets reached
        // the module before the texts are read.
        EXPECT_EQ(h.sim.Parameter(179), row.vsense);
        EXPECT_EQ(h.sim.Parameter(6), row.cs);
        EXPECT_EQ(Find<TStaticText>(w, "StaticCurrentPeak")->text(), QString::fromLatin1(row.peak))
            << row.vsense << " " << row.cs;
        EXPECT_EQ(Find<TStaticText>(w, "StaticCurrentRMS")->text(), QString::fromLatin1(row.rms))
            << row.vsense << " " << row.cs;
    }
    // No error box may open during any of the exchanges.
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());
}

TEST_F(CalculatorRefresh, CurrentUsesTheExchangedSettingsNotTheFields)
{
    Find<TFloatSpinEdit>(w, "EditRSense")->SetValue(0.33);
    Find<QComboBox>(w, "CbDrvConfVSense")->setCurrentIndex(0);
    Find<TSpinEdit>(w, "EditLWSConfCurrentScale")->SetValue(31);
    ClickOn(Find<QWidget>(w, "TabDrvConf"), Find<QPushButton>(w, "BtnDrvConfSet"));
    ClickOn(Find<QWidget>(w, "TabLwsConf"), Find<QPushButton>(w, "BtnLWSConfSet"));
    ASSERT_EQ(Find<TStaticText>(w, "StaticCurrentPeak")->text(), QStringLiteral("0.881"));

    // Editing CS or VSENSE changes nothing until its group is exchanged.
    Find<TSpinEdit>(w, "EditLWSConfCurrentScale")->SetValue(15);
    // Only the LwsConf group is set next, so 0.440 is CS 15 with the VSENSE 0 that was last
    // exchanged, as in the table.
    Find<QComboBox>(w, "CbDrvConfVSense")->setCurrentIndex(1);
    EXPECT_EQ(Find<TStaticText>(w, "StaticCurrentPeak")->text(), QStringLiteral("0.881"));
    ClickOn(Find<QWidget>(w, "TabLwsConf"), Find<QPushButton>(w, "BtnLWSConfSet"));
    EXPECT_EQ(Find<TStaticText>(w, "StaticCurrentPeak")->text(), QStringLiteral("0.440"));

    // A Get of VSENSE 1 brings 160 mV and refreshes at once.
    h.sim.SetParameter(179, 1);
    h.sim.SetParameter(6, 31);
    ClickOn(Find<QWidget>(w, "TabDrvConf"), Find<QPushButton>(w, "BtnDrvConfGet"));
    // CS is still 15 here, so the peak drops by the same ratio as 0.470 to 0.881 in the table:
    // 0.440 becomes 0.235.
    EXPECT_DOUBLE_EQ(w.Board().Derived().SenseVoltage, 0.16);
    EXPECT_EQ(Find<TStaticText>(w, "StaticCurrentPeak")->text(), QStringLiteral("0.235")) << "CS 15 as last exchanged";
    // The second Get brings back CS 31, which gives the table's VSENSE 1 row.
    ClickOn(Find<QWidget>(w, "TabLwsConf"), Find<QPushButton>(w, "BtnLWSConfGet"));
    EXPECT_EQ(Find<TStaticText>(w, "StaticCurrentPeak")->text(), QStringLiteral("0.470"));
    EXPECT_EQ(Find<TStaticText>(w, "StaticCurrentRMS")->text(), QStringLiteral("0.332"));

    // The sense resistor counts at once; 0 clears only the RMS box.
    Find<TFloatSpinEdit>(w, "EditRSense")->SetValue(0.15);
    // 1.033 is 0.470 times 0.33/0.15.
    EXPECT_EQ(Find<TStaticText>(w, "StaticCurrentPeak")->text(), QStringLiteral("1.033"));
    Find<TFloatSpinEdit>(w, "EditRSense")->SetValue(0);
    EXPECT_TRUE(Find<TStaticText>(w, "StaticCurrentRMS")->text().isEmpty());
    EXPECT_EQ(Find<TStaticText>(w, "StaticCurrentPeak")->text(), QStringLiteral("1.033"));
}

TEST_F(CalculatorRefresh, VelocityFollowsDrvCtrlSet)
{
    // The RPS value is velocity / (full steps · 2^MRES index), doubled by DEDGE, and RPM is 60
    // times RPS. For example, 1000 / (200 · 16) = 0.3125 shows as 0.313. Texts keep three decimals
    // but at most five significant digits. So 144/7 · 60 = 1234.2857 shows as 1234.300, and 123456
    // shows as 1.2346E005.
    const struct {
        int32_t velocity;
        int mres;
        bool dedge;
        const char* fullSteps;
        const char* rps;
        const char* rpm;
    } rows[] = {
        {1000, 4, false, "200", "0.313", "18.750"},
        {1000, 4, true, "200", "0.625", "37.500"},
        {-3200, 4, false, "200", "-1.000", "-60.000"},
        {200, 0, false, "200", "1.000", "60.000"},
        {144, 0, false, "7", "20.571", "1234.300"},
        {1000, 8, false, "400", "0.010", "0.586"},
        {-1, 8, false, "400", "0.000", "-0.001"},
        {123456, 0, false, "1", "1.2346E005", "7.4074E006"},
    };
    Find<QCheckBox>(w, "CheckDrvCtrlIntpol")->setChecked(false);
    for (const auto& row : rows) {
        // The velocity is put straight into the board rather than typed into a field, and the Set
        // below then exchanges MRES and DEDGE.
        w.Board().SetActualVelocityForTests(row.velocity);
        Find<QComboBox>(w, "CbDrvCtrlMRes")->setCurrentIndex(row.mres);
        Find<QCheckBox>(w, "CheckDrvCtrlDEdge")->setChecked(row.dedge);
        Find<QComboBox>(w, "CbMotorFullSteps")->setEditText(QString::fromLatin1(row.fullSteps));
        ClickOn(Find<QWidget>(w, "TabDrvCtrl1"), Find<QPushButton>(w, "BtnDrvCtrlSet"));
        // Parameter 140 takes the MRES index, which shows that the Set reached the module.
        EXPECT_EQ(h.sim.Parameter(140), row.mres);
        EXPECT_EQ(Find<TStaticText>(w, "StaticMotorRPS")->text(), QString::fromLatin1(row.rps))
            << row.velocity << " " << row.fullSteps;
        EXPECT_EQ(Find<TStaticText>(w, "StaticMotorRPM")->text(), QString::fromLatin1(row.rpm))
            << row.velocity << " " << row.fullSteps;
    }

    // DEDGE counts only after the group is exchanged.
    w.Board().SetActualVelocityForTests(1000);
    Find<QComboBox>(w, "CbDrvCtrlMRes")->setCurrentIndex(4);
    Find<QCheckBox>(w, "CheckDrvCtrlDEdge")->setChecked(false);
    Find<QComboBox>(w, "CbMotorFullSteps")->setEditText(QStringLiteral("200"));
    ClickOn(Find<QWidget>(w, "TabDrvCtrl1"), Find<QPushButton>(w, "BtnDrvCtrlSet"));
    ASSERT_EQ(Find<TStaticText>(w, "StaticMotorRPS")->text(), QStringLiteral("0.313"));
    h.Click(Find<QCheckBox>(w, "CheckDrvCtrlDEdge"));
    EXPECT_EQ(Find<TStaticText>(w, "StaticMotorRPS")->text(), QStringLiteral("0.313"));
    ClickOn(Find<QWidget>(w, "TabDrvCtrl1"), Find<QPushButton>(w, "BtnDrvCtrlSet"));
    // After this Set, DEDGE doubles 0.3125 to 0.625.
    EXPECT_EQ(Find<TStaticText>(w, "StaticMotorRPS")->text(), QStringLiteral("0.625"));

    // A Get refreshes too: the module's "Fullstep" without double edge.
    h.sim.SetParameter(160, 0);
    h.sim.SetParameter(161, 0);
    h.sim.SetParameter(140, 0);
    ClickOn(Find<QWidget>(w, "TabDrvCtrl1"), Find<QPushButton>(w, "BtnDrvCtrlGet"));
    EXPECT_EQ(Find<TStaticText>(w, "StaticMotorRPS")->text(), QStringLiteral("5.000"));
    EXPECT_EQ(Find<TStaticText>(w, "StaticMotorRPM")->text(), QStringLiteral("300.000"));
}

} // namespace
