/*
 * Pins FormatCalcValue, which turns a calculator result into display text. Below 100000 it shows
 * three decimals but at most five significant digits; from 100000 on it shows a mantissa of up to
 * four decimals and a three-digit exponent. Halves round away from zero on the value's exact
 * decimal digits, results that round to zero carry no sign, and non-finite values become INF or
 * NAN, all regardless of locale. ExpectAll prints each input in scientific notation on failure, so
 * its exact value shows.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <limits>

#include "motion/NumberFormat.h"

namespace {

struct Case
{
    double value;
    const char* text;
};

void ExpectAll(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(FormatCalcValue(c.value).toStdString(), c.text)
            << "value " << std::scientific << c.value;
}

}  // namespace

TEST(NumberFormat, FixedPointWithThreeDecimals)
{
    // 1234.2857 at five significant digits is 1234.3, padded to 1234.300; 99999.4 keeps 99999 and
    // gets three zero decimals.
    ExpectAll({
        {0.0, "0.000"},
        {18.75, "18.750"},
        {1.0, "1.000"},
        {-60.0, "-60.000"},
        {0.5859375, "0.586"},
        {0.586, "0.586"},
        {20.571428571428573, "20.571"},
        {0.009765625, "0.010"},
        // five significant digits are coarser than three decimals here
        {1234.2857, "1234.300"},
        {12345.678, "12346.000"},
        {99999.4, "99999.000"},
        {-1234.2857, "-1234.300"},
    });
}

TEST(NumberFormat, HalvesRoundAwayFromZeroOnTheExactDigits)
{
    // 123455.0 lies exactly on the half of its fifth significant digit, so it rounds up to 1.2346.
    ExpectAll({
        // exact binary halves: a round-half-even printf gives 0.312, 0.062, ...
        {0.3125, "0.313"},
        {0.0625, "0.063"},
        {1.9375, "1.938"},
        {2.4375, "2.438"},
        {-0.0005859375, "-0.001"},
        {-0.3125, "-0.313"},
        {123455.0, "1.2346E005"},
        {-1234565.0, "-1.2346E006"},
        // 1.0005 is stored as 1.000499999999999989..., below the half; scaling
        // by 1000 in binary would round it up to 1000.5 and show 1.001.
        {1.0005, "1.000"},
        // 0.0005 is stored slightly above the half.
        {0.0005, "0.001"},
    });
}

TEST(NumberFormat, ValuesRoundingToZeroHaveNoSign)
{
    // Each value rounds to 0.000, and a negative one loses its minus sign instead of showing
    // −0.000.
    ExpectAll({
        {-0.0004, "0.000"},
        {-0.0, "0.000"},
        {0.00049999, "0.000"},
        {-9.765625e-06, "0.000"},
        {1e-300, "0.000"},
        {std::numeric_limits<double>::denorm_min(), "0.000"},
        {-std::numeric_limits<double>::denorm_min(), "0.000"},
    });
}

TEST(NumberFormat, ScientificFrom100000)
{
    // Trailing mantissa zeros are dropped: 100000 is 1E005 and 250000 is 2.5E005. The exponent
    // keeps three digits up to 1E300 and the largest double.
    ExpectAll({
        {123456.0, "1.2346E005"},
        {7407360.0, "7.4074E006"},
        {100000.0, "1E005"},
        {99999.96, "1E005"},    // rounds up to 100000 first
        {-99999.96, "-1E005"},
        {250000.0, "2.5E005"},
        {123400000.0, "1.234E008"},
        {-123456.0, "-1.2346E005"},
        {1e300, "1E300"},
        {1.7976931348623157e308, "1.7977E308"},
    });
}

TEST(NumberFormat, NonFiniteValues)
{
    ExpectAll({
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
    });
}

TEST(NumberFormat, IgnoresTheUserLocale)
{
    // The saved locale is restored before the checks, so a failure cannot leave German in effect
    // for later tests.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString fixed = FormatCalcValue(1234.2857);
    const QString sci = FormatCalcValue(7407360.0);
    QLocale::setDefault(saved);
    EXPECT_EQ(fixed, QStringLiteral("1234.300"));
    EXPECT_EQ(sci, QStringLiteral("7.4074E006"));
}
