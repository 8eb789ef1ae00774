/*
 * Tests the text conversions of stored values. Integers are read as decimal, as 0x hex or as $
 * hex, and any text that is rejected returns the caller's default. Booleans are read through the
 * integer rules. Floats are written in a general format with an E exponent and are read back only
 * with a dot as the decimal point. The last test checks that the process locale changes none of
 * this. Each table test runs its case array through one function and tags any failure with the
 * input text.
 */
#include "config/ValueText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace {

// No accepted case yields -777, so getting it back shows that the reader rejected the text and
// returned the default.
constexpr std::int32_t kDef = -777;

TEST(ValueText, IntegerRead)
{
    struct Case { const char* text; std::int32_t expected; };
    // Hex is taken as a 32-bit pattern, so 0xFFFFFFFF wraps to -1 and $80000000 to the minimum.
    // 0x100000000 needs 33 bits and is rejected. Decimal has no such wrap: 2147483648 is rejected.
    // Leading spaces or tabs are skipped, but trailing or inner ones reject the text.
    const Case cases[] = {
        {"0", 0}, {"12", 12}, {"-12", -12}, {"+7", 7}, {"  12", 12}, {"\t3", 3}, {"007", 7},
        {"0x1", 1}, {"0X1f", 31}, {"0x", kDef}, {"0x1G", kDef}, {"0x-1", kDef}, {"0xFFFFFFFF", -1},
        {"0x100000000", kDef}, {"0x000000010", 16},
        {"$1F", 31}, {"$", kDef}, {"$-1", kDef}, {"$80000000", std::numeric_limits<std::int32_t>::min()},
        {"true", kDef}, {"1.5", kDef}, {"", kDef}, {" ", kDef}, {"-", kDef}, {"12 ", kDef}, {"1 2", kDef},
        {"2147483647", 2147483647}, {"2147483648", kDef},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()}, {"-2147483649", kDef},
        {"99999999999999999999", kDef}, {"\xD9\xA3", kDef} /* Arabic-Indic three */,
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntegerFromText(QString::fromUtf8(c.text), kDef), c.expected) << '"' << c.text << '"';
}

TEST(ValueText, BooleanReadAsInteger)
{
    struct Case { const char* text; bool def; bool expected; };
    // Any integer other than zero reads as true, so -3 and 0x1 give true. Words such as "true" or
    // "yes" are not integers, so they give the default, whatever it is.
    const Case cases[] = {
        {"1", false, true}, {"0", true, false}, {"0x1", false, true}, {"-3", false, true},
        {"true", false, false}, {"true", true, true}, {"", false, false}, {"yes", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BoolFromText(QString::fromLatin1(c.text), c.def), c.expected) << c.text;
    EXPECT_EQ(BoolToText(true), QStringLiteral("1"));
    EXPECT_EQ(BoolToText(false), QStringLiteral("0"));
    EXPECT_EQ(IntegerToText(-64), QStringLiteral("-64"));
}

TEST(ValueText, FloatWriteGeneralFormat)
{
    struct Case { double value; const char* text; };
    // Output keeps 15 significant digits. That is why 0.1 + 0.2 prints 0.3 and 5e-324 prints
    // 4.94065645841247E-324. 999999999999999 still fits in fixed form, but 1e15 switches to an
    // exponent. 0.0001 stays fixed while 1e-5 does not. The exponent has no plus sign and no zero
    // padding, and -0.0 prints as plain 0.
    const Case cases[] = {
        {0.33, "0.33"}, {1000, "1000"}, {0, "0"}, {-0.0, "0"}, {1e-5, "1E-5"}, {1.5e-5, "1.5E-5"},
        {-2.5e-7, "-2.5E-7"}, {0.0001, "0.0001"}, {0.00012, "0.00012"}, {123456.789, "123456.789"},
        {0.1 + 0.2, "0.3"}, {1.0 / 3, "0.333333333333333"}, {2.0 / 3, "0.666666666666667"},
        {999999999999999.0, "999999999999999"}, {1e15, "1E15"}, {1.25e20, "1.25E20"}, {-12.5, "-12.5"},
        {0.01, "0.01"}, {1e-300, "1E-300"}, {5e-324, "4.94065645841247E-324"},
        {std::numeric_limits<double>::infinity(), "INF"}, {std::nan(""), "NAN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToText(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(ValueText, FloatRead)
{
    constexpr double def = 0.33;
    struct Case { const char* text; double expected; };
    // The reader refuses INF and NAN even though the writer produces them. It also refuses a comma
    // point, hex, an overflow such as 1e999 and any trailing characters. Spaces around the number
    // are accepted.
    const Case cases[] = {
        {"0.5", 0.5}, {"0,5", def}, {"", def}, {"  ", def}, {"1000", 1000}, {" 2.5 ", 2.5}, {"-1.5", -1.5},
        {"+1.5", 1.5}, {".5", 0.5}, {"5.", 5}, {"1E-5", 1e-5}, {"1.5e+3", 1500}, {"1e", def}, {"e5", def},
        {"1,000", def}, {"1.0.0", def}, {"nan", def}, {"inf", def}, {"INF", def}, {"0x10", def},
        {"1e999", def}, {".", def}, {"-", def}, {"1.5x", def},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatFromText(QString::fromLatin1(c.text), def), c.expected) << '"' << c.text << '"';
}

TEST(ValueText, FloatRoundTripsThroughText)
{
    const double values[] = {0.33, 0.01, 1000, 1e-5, 123456.789, 0.1, 999.99, 1.0 / 3};
    for (double v : values) {
        const double back = FloatFromText(FloatToText(v), -1);
        // The writer keeps only 15 digits, so 1/3 does not come back bit for bit. The tolerance is
        // relative, 1e-14 of the value.
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << v;
    }
}

// The process locale must not change any number text. Machines without a
// comma locale only try C.UTF-8; generate one with localedef and point
// LOCPATH at it to try a comma decimal point.
TEST(ValueText, IndependentOfProcessLocale)
{
    const char* const locales[] = {"de_DE.UTF-8", "de_DE", "fr_FR.UTF-8", "C.UTF-8"};
    // The string returned by setlocale may be overwritten by the next call, so it is copied. It is
    // restored at the end so that later tests run under the locale they started with.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    for (const char* name : locales) {
        // A locale that is not installed makes setlocale return null and is skipped.
        if (!std::setlocale(LC_ALL, name))
            continue;
        EXPECT_EQ(FloatToText(0.33), QStringLiteral("0.33")) << name;
        EXPECT_EQ(FloatFromText(QStringLiteral("0.5"), -1), 0.5) << name;
        // A comma is refused even under a locale whose decimal point is a comma.
        EXPECT_EQ(FloatFromText(QStringLiteral("0,5"), -1), -1) << name;
        EXPECT_EQ(IntegerToText(-1234567), QStringLiteral("-1234567")) << name;
    }
    std::setlocale(LC_ALL, saved.c_str());
}

} // namespace
