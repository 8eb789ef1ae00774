/*
 * Converts configuration values between numbers and text without the process locale. Integer and
 * boolean reads share ParseIntegerText, which picks ParseHex on a hexadecimal prefix and
 * ParseDecimal otherwise. The float reader checks the text's shape by hand before giving
 * std::from_chars a plain ASCII copy. The FromText wrappers turn unreadable text into the caller's
 * default, and every finite text FloatToText writes is read back by ParseFloatText.
 */
#include "config/ValueText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace {

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

std::optional<std::int32_t> ParseHex(const QString& text, qsizetype from)
{
    if (from >= text.size())
        return std::nullopt;
    std::uint64_t v = 0;
    for (qsizetype i = from; i < text.size(); ++i) {
        const int d = HexDigit(text[i]);
        if (d < 0)
            return std::nullopt;
        v = v * 16 + static_cast<std::uint64_t>(d);
        // Checked after every digit, so v stays below 0xFFFFFFFF*16+16 and cannot wrap; leading
        // zeros are allowed, but a ninth significant digit makes the text unreadable.
        if (v > 0xFFFFFFFFull)
            return std::nullopt;
    }
    // The cast through uint32 maps values above INT32_MAX to two's complement, so 0xFFFFFFFF gives
    // -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

std::optional<std::int32_t> ParseDecimal(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i >= text.size())
        return std::nullopt;
    std::int64_t v = 0;
    // The magnitude may reach 2147483648 only when negative, so "-2147483648" is read and
    // "2147483648" is not; v is 64-bit, so the check can follow the multiply.
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                        : std::numeric_limits<std::int32_t>::max();
    for (; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // Trailing blanks are not skipped: a blank after the digits makes the text unreadable.
        if (u < u'0' || u > u'9')
            return std::nullopt;
        v = v * 10 + (u - u'0');
        if (v > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -v : v);
}

} // namespace

std::optional<std::int32_t> ParseIntegerText(const QString& text)
{
    // The length test sends "0x" alone to the decimal reader, which rejects it at 'x'; no blanks
    // are skipped before a hexadecimal prefix.
    if (text.size() >= 3 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        return ParseHex(text, 2);
    if (text.startsWith(u'$'))
        return ParseHex(text, 1);
    return ParseDecimal(text);
}

std::int32_t IntegerFromText(const QString& text, std::int32_t defaultValue)
{
    return ParseIntegerText(text).value_or(defaultValue);
}

QString IntegerToText(std::int32_t value)
{
    return QString::number(value);
}

bool BoolFromText(const QString& text, bool defaultValue)
{
    // Unreadable text yields the default as 0 or 1, so the result is then the default itself.
    return IntegerFromText(text, defaultValue ? 1 : 0) != 0;
}

QString BoolToText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString FloatToText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");

    // Round to 15 significant digits first; the exponent of the rounded value
    // decides between plain and exponent form.
    char buf[64];
    // Precision 14 in scientific form gives one digit before the point and 14 after, 15
    // significant in all; 0.000015 becomes "1.50000000000000e-05".
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    const std::string sci(buf, res.ptr);  // [-]d.ddddddddddddddde[+-]xx
    const std::size_t ePos = sci.find('e');
    const bool negative = sci[0] == '-';
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < ePos; ++i) {
        if (sci[i] != '.')
            digits += sci[i];
    }
    const int exponent = std::stoi(sci.substr(ePos + 1));
    // At least one digit is kept; the example leaves digits "15" with exponent -5, below -4, so it
    // is written "1.5E-5".
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = negative ? "-" : "";
    if (exponent < -4 || exponent >= 15) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += 'E';
        out += std::to_string(exponent);
    } else if (exponent < 0) {
        // For 0.0012, the digits are "12" and the exponent -3, so "0." and two zeros precede the
        // digits.
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        // For 123.45, the digits are "12345" with exponent 2, three integer digits, giving
        // "123.45"; 1500 gives digits "15", padded to "1500".
        const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= intDigits) {
            out += digits;
            out.append(intDigits - digits.size(), '0');
        } else {
            out.append(digits, 0, intDigits);
            out += '.';
            out.append(digits, intDigits, std::string::npos);
        }
    }
    return QString::fromLatin1(out.c_str());
}

std::optional<double> ParseFloatText(const QString& text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    if (b == e)
        return std::nullopt;

    // Check the shape ourselves: from_chars would also take "inf" and "nan",
    // and stop silently at a comma.
    std::string s;
    qsizetype i = b;
    if (text[i] == u'+' || text[i] == u'-') {
        if (text[i] == u'-')
            s += '-';
        ++i;
    }
    // Bounded by e, so the trimmed trailing blanks are never taken as digits.
    auto isDigit = [&](qsizetype k) { return k < e && text[k] >= u'0' && text[k] <= u'9'; };
    int mantissaDigits = 0;
    while (isDigit(i)) {
        s += static_cast<char>(text[i++].unicode());
        ++mantissaDigits;
    }
    if (i < e && text[i] == u'.') {
        s += '.';
        ++i;
        while (isDigit(i)) {
            s += static_cast<char>(text[i++].unicode());
            ++mantissaDigits;
        }
    }
    // A sign or point with no digit on either side is rejected, while "5." and ".5" both pass.
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < e && (text[i] == u'e' || text[i] == u'E')) {
        s += 'e';
        ++i;
        if (i < e && (text[i] == u'+' || text[i] == u'-'))
            s += static_cast<char>(text[i++].unicode());
        if (!isDigit(i))
            return std::nullopt;
        while (isDigit(i))
            s += static_cast<char>(text[i++].unicode());
    }
    if (i != e)
        return std::nullopt;

    double v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    // A value beyond double range sets result_out_of_range and gives nothing.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

double FloatFromText(const QString& text, double defaultValue)
{
    return ParseFloatText(text).value_or(defaultValue);
}
