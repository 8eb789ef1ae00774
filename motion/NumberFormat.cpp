#include "motion/NumberFormat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// Every finite double is an exact binary fraction with at most 1074 decimal
// places, so this many places give its exact value: rounding a half is then
// decided on the true digits, not on a binary neighbour of them.
constexpr int kExactPlaces = 1074;

// The exact decimal digits of |value| and how many of them stand before the
// decimal point.
struct TDecimal
{
    std::string Digits;
    int IntegerDigits = 0;
};

TDecimal ExactDigits(double magnitude)
{
    // 309 integer digits at most, the point, the places.
    std::array<char, 320 + kExactPlaces> buf;
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude,
                                   std::chars_format::fixed, kExactPlaces);
    TDecimal d;
    const std::string text(buf.data(), res.ptr);
    const auto point = text.find('.');
    d.IntegerDigits = static_cast<int>(point == std::string::npos ? text.size() : point);
    d.Digits = text;
    if (point != std::string::npos)
        d.Digits.erase(point, 1);
    return d;
}

// Adds one to a digit string in place; returns true when it grew a digit.
bool Increment(std::string& digits)
{
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return false;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
    return true;
}

QString ExponentText(int exponent)
{
    QString digits = QString::number(std::abs(exponent));
    if (digits.size() < 3)
        digits = QString(3 - digits.size(), QLatin1Char('0')) + digits;
    return (exponent < 0 ? QStringLiteral("E-") : QStringLiteral("E")) + digits;
}

}  // namespace

QString FormatCalcValue(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");

    const bool negative = std::signbit(value);
    const TDecimal exact = ExactDigits(std::fabs(value));
    const auto first = exact.Digits.find_first_not_of('0');
    if (first == std::string::npos)
        return QStringLiteral("0.000");

    // Powers of ten: the leading digit's and the last digit kept.
    const int leading = exact.IntegerDigits - 1 - static_cast<int>(first);
    const int last = std::max(leading - 4, -3);
    const int lastIndex = exact.IntegerDigits - 1 - last;

    // mantissa x 10^last is the rounded magnitude.
    std::string mantissa = exact.Digits.substr(0, static_cast<size_t>(lastIndex) + 1);
    const size_t next = static_cast<size_t>(lastIndex) + 1;
    if (next < exact.Digits.size() && exact.Digits[next] >= '5')
        Increment(mantissa);
    const auto nonZero = mantissa.find_first_not_of('0');
    if (nonZero == std::string::npos)
        return QStringLiteral("0.000");
    mantissa.erase(0, nonZero);
    const int exponent = static_cast<int>(mantissa.size()) - 1 + last;
    const QString sign = negative ? QStringLiteral("-") : QString();

    if (exponent >= 5) {
        mantissa.erase(mantissa.find_last_not_of('0') + 1);
        QString text = sign + QLatin1Char(mantissa[0]);
        if (mantissa.size() > 1)
            text += QLatin1Char('.') + QString::fromLatin1(mantissa.data() + 1,
                                                           static_cast<qsizetype>(mantissa.size() - 1));
        return text + ExponentText(exponent);
    }

    // Whole thousandths; below 10^5 this fits easily.
    std::string thousandths = mantissa + std::string(static_cast<size_t>(last + 3), '0');
    if (thousandths.size() < 4)
        thousandths.insert(0, 4 - thousandths.size(), '0');
    const size_t point = thousandths.size() - 3;
    return sign + QString::fromLatin1(thousandths.data(), static_cast<qsizetype>(point)) + QLatin1Char('.')
           + QString::fromLatin1(thousandths.data() + point, 3);
}
