#pragma once

// Number texts of the configuration file. They never depend on the process
// locale: "." is the decimal point everywhere.

#include <QString>

#include <cstdint>
#include <optional>

// Integer text: "0x"/"0X" followed by at least one hexadecimal digit, or "$"
// followed by hexadecimal digits, is hexadecimal (up to 32 bits, read as two's
// complement: "0xFFFFFFFF" is -1); anything else is a signed decimal with
// leading blanks skipped. Nothing may follow the digits. A value that does not
// fit 32 bits counts as unreadable.
std::optional<std::int32_t> ParseIntegerText(const QString& text);
std::int32_t IntegerFromText(const QString& text, std::int32_t defaultValue);
QString IntegerToText(std::int32_t value);

// Boolean text: read as an integer with the default's 0 or 1; non-zero is true,
// so "true" (no integer) gives the default.
bool BoolFromText(const QString& text, bool defaultValue);
QString BoolToText(bool value);  // "1" or "0"

// Floating-point text in the general format: up to 15 significant digits,
// trailing zeros dropped, "." as decimal point, no thousands separator. Values
// whose decimal exponent is below -4 or 15 and above are written in exponent
// form: the shortest mantissa, "E", the power of ten with "-" only when it is
// negative and no leading zeros (1.5E-5, 1E15). Not-a-number and infinities
// are written "NAN", "INF", "-INF", which read back as unreadable.
QString FloatToText(double value);

// Reads a decimal floating-point text with "." as decimal point and an
// optional exponent; leading and trailing blanks are allowed. Empty text,
// a comma, any other character or a value out of double range give nothing.
std::optional<double> ParseFloatText(const QString& text);
double FloatFromText(const QString& text, double defaultValue);
