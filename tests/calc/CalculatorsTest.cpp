/*
 * Checks the current and speed calculators and the parsers and key filter of their input fields.
 * Each result is compared as FormatCalcValue prints it, so every row pins the value after rounding
 * to three decimals. Results carry a valid flag that bad inputs must clear instead of yielding a
 * number. Both parsers return 0 for text they refuse, so 0 stands both for rejected input and for
 * a literal 0.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <limits>

#include "motion/Calculators.h"
#include "motion/NumberFormat.h"

namespace {

// Prints a value as the window would show it, so the rows can be written as the displayed text.
std::string Text(double v)
{
    return FormatCalcValue(v).toStdString();
}

}  // namespace

TEST(CurrentCalculator, WorkedExamples)
{
    struct Row { double senseVoltage; uint32_t cs; double rSense; const char* peak; const char* rms; };
    // The rows fit peak = (CS + 1) / 32 × V / R × 31 / 32 and rms = peak / √2. For example, CS 31,
    // 0.30 V and 0.33 Ω give 0.909 × 0.96875 = 0.881, and 0.881 / √2 = 0.623.
    const Row rows[] = {
        {0.30, 0, 0.33, "0.028", "0.019"},
        {0.30, 15, 0.33, "0.440", "0.311"},
        {0.30, 31, 0.33, "0.881", "0.623"},
        {0.16, 31, 0.33, "0.470", "0.332"},
        {0.30, 31, 0.15, "1.938", "1.370"},
        // before DRVCONF was exchanged the sense voltage is 0
        {0.0, 31, 0.33, "0.000", "0.000"},
    };
    for (const Row& r : rows) {
        const CurrentResult res = CalcCurrent(r.senseVoltage, r.cs, r.rSense);
        ASSERT_TRUE(res.valid);
        EXPECT_EQ(Text(res.peak), r.peak) << r.senseVoltage << " V, CS " << r.cs << ", " << r.rSense << " ohm";
        EXPECT_EQ(Text(res.rms), r.rms) << r.senseVoltage << " V, CS " << r.cs << ", " << r.rSense << " ohm";
    }
    // 1.9375 is exact; its "1.938" depends on rounding the half up.
    EXPECT_EQ(CalcCurrent(0.30, 31, 0.15).peak, 1.9375);
}

TEST(CurrentCalculator, NoResultWithoutAPositiveResistor)
{
    // Zero of either sign, a negative resistor and NaN all leave the result invalid.
    for (double r : {0.0, -0.0, -0.33, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(CalcCurrent(0.30, 31, r).valid) << r;
}

TEST(SpeedCalculator, WorkedExamples)
{
    struct Row { int32_t velocity; uint32_t microSteps; bool doubleEdge; int fullSteps; const char* rps; const char* rpm; };
    // rps is velocity / (microsteps × full steps), doubled with double edge, and rpm is 60 × rps.
    // 1000 / (16 × 200) = 0.3125 shows as 0.313, and 144 / 7 = 20.571 rps gives 1234.2857 rpm, cut
    // to five significant digits as 1234.300. −1 / (256 × 400) shows an unsigned 0.000 rps, yet
    // its −0.000586 rpm rounds away from zero to −0.001.
    const Row rows[] = {
        {1000, 16, false, 200, "0.313", "18.750"},
        {1000, 16, true, 200, "0.625", "37.500"},
        {-3200, 16, false, 200, "-1.000", "-60.000"},
        {200, 1, false, 200, "1.000", "60.000"},  // "Fullstep"
        {144, 1, false, 7, "20.571", "1234.300"},
        {1000, 256, false, 400, "0.010", "0.586"},
        {-1, 256, false, 400, "0.000", "-0.001"},
        {123456, 1, false, 1, "1.2346E005", "7.4074E006"},
        {0, 16, false, 200, "0.000", "0.000"},  // after Stop
    };
    for (const Row& r : rows) {
        const SpeedResult res = CalcSpeed(r.velocity, r.microSteps, r.doubleEdge, r.fullSteps);
        ASSERT_TRUE(res.valid);
        EXPECT_EQ(Text(res.rps), r.rps) << "velocity " << r.velocity << " mres " << r.microSteps;
        EXPECT_EQ(Text(res.rpm), r.rpm) << "velocity " << r.velocity << " mres " << r.microSteps;
    }
}

TEST(SpeedCalculator, NoResultWithoutStepsPerRevolution)
{
    // No steps per revolution, from zero or negative full steps or zero microsteps, gives no
    // result instead of a division by zero.
    EXPECT_FALSE(CalcSpeed(1000, 16, false, 0).valid);
    EXPECT_FALSE(CalcSpeed(1000, 0, false, 200).valid);  // DRVCTRL never exchanged
    EXPECT_FALSE(CalcSpeed(1000, 16, false, -200).valid);
}

TEST(SpeedCalculator, LargeFullStepCountsDoNotWrap)
{
    // 256 x 2^24 is 2^32: a 32-bit product would be 0, and 256 x (2^24 + 1)
    // would be 256.
    const SpeedResult atWrap = CalcSpeed(1000, 256, false, 1 << 24);
    ASSERT_TRUE(atWrap.valid);
    EXPECT_DOUBLE_EQ(atWrap.rps, 1000.0 / 4294967296.0);
    const SpeedResult pastWrap = CalcSpeed(1000, 256, false, (1 << 24) + 1);
    ASSERT_TRUE(pastWrap.valid);
    EXPECT_DOUBLE_EQ(pastWrap.rps, 1000.0 / (256.0 * 16777217.0));
    EXPECT_EQ(Text(pastWrap.rpm), "0.000");
    // The largest magnitude: INT32_MIN doubled over 256 × INT_MAX must still give a finite rpm.
    const SpeedResult widest = CalcSpeed(std::numeric_limits<int32_t>::min(), 256, true,
                                         std::numeric_limits<int>::max());
    ASSERT_TRUE(widest.valid);
    EXPECT_TRUE(std::isfinite(widest.rpm));
}

TEST(CalculatorInput, FullStepsText)
{
    // Whole decimal text with an optional sign and surrounding spaces is accepted, up to INT_MIN
    // and INT_MAX themselves. Anything else gives 0: an empty field, a decimal point, hex, a
    // trailing letter, a non-ASCII digit, or 2147483648, one past INT_MAX.
    const std::pair<const char*, int> rows[] = {
        {"200", 200}, {"72", 72}, {"007", 7}, {" 400 ", 400}, {"+3", 3}, {"-5", -5},
        {"", 0}, {" ", 0}, {"-", 0}, {"abc", 0}, {"12a", 0}, {"1.5", 0}, {"0x10", 0}, {"$10", 0},
        {"2147483647", 2147483647}, {"2147483648", 0}, {"99999999999999999999", 0},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"\xd9\xa3", 0},  // a non-ASCII digit
    };
    for (const auto& [text, value] : rows)
        EXPECT_EQ(ParseFullSteps(QString::fromUtf8(text)), value) << '"' << text << '"';
}

TEST(CalculatorInput, RSenseText)
{
    // Only a dot separates decimals; a leading dot and an exponent are accepted. A comma, a second
    // dot, nan, inf and 1e999, which overflows a double, all give 0.
    const std::pair<const char*, double> rows[] = {
        {"0.33", 0.33}, {"0.15", 0.15}, {"1000", 1000.0}, {"0", 0.0}, {"-1", -1.0},
        {" 0.15 ", 0.15}, {".5", 0.5}, {"1e-3", 0.001},
        {"", 0.0}, {"abc", 0.0}, {"0,33", 0.0}, {"1,000", 0.0}, {"0.3.3", 0.0},
        {"nan", 0.0}, {"inf", 0.0}, {"1e999", 0.0},
    };
    for (const auto& [text, value] : rows)
        EXPECT_EQ(ParseRSense(QString::fromUtf8(text)), value) << '"' << text << '"';
}

TEST(CalculatorInput, RSenseIgnoresTheUserLocale)
{
    // setDefault changes the locale for the whole process, so the saved one is put back before any
    // check can fail and leave German for the tests after it.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const double dotted = ParseRSense(QStringLiteral("0.33"));
    const double comma = ParseRSense(QStringLiteral("0,33"));
    QLocale::setDefault(saved);
    EXPECT_EQ(dotted, 0.33);
    EXPECT_EQ(comma, 0.0);
}

TEST(CalculatorInput, FullStepsKeyFilter)
{
    // ASCII digits pass, as do backspace (8), tab (9) and carriage return (13). Signs, spaces,
    // line feed, escape, delete and digits of other scripts or widths do not.
    for (char16_t c = u'0'; c <= u'9'; ++c)
        EXPECT_TRUE(FullStepsKeyAllowed(QChar(c))) << int(c);
    for (char16_t c : {char16_t(8), char16_t(9), char16_t(13)})
        EXPECT_TRUE(FullStepsKeyAllowed(QChar(c))) << int(c);
    for (char16_t c : {u'a', u'-', u'+', u'.', u' ', char16_t(10), char16_t(27), char16_t(127),
                       char16_t(0xB2),   // superscript two
                       char16_t(0x0663), // Arabic-Indic three
                       char16_t(0xFF11), // fullwidth one
                       char16_t(0x0108)})
        EXPECT_FALSE(FullStepsKeyAllowed(QChar(c))) << int(c);
}
