#include "motion/Calculators.h"

#include <QLocale>
#include <cmath>
#include <limits>

CurrentResult CalcCurrent(double senseVoltage, uint32_t currentScale, double rSense)
{
    CurrentResult r;
    if (!(rSense > 0.0))  // also refuses NaN
        return r;
    // 0.96875 = 31/32: the full-scale sense voltage is reached at CS 31.
    r.peak = (senseVoltage / rSense) * ((double(currentScale) + 1.0) / 32.0 * 0.96875);
    r.rms = r.peak / std::sqrt(2.0);
    r.valid = true;
    return r;
}

SpeedResult CalcSpeed(int32_t actualVelocity, uint32_t motorMicroSteps, bool doubleEdge, int fullSteps)
{
    SpeedResult r;
    // A negative count is no motor; as an unsigned factor it would give a
    // meaningless speed instead.
    if (fullSteps <= 0 || motorMicroSteps == 0)
        return r;
    // 64 bits: in 32 the product wraps for large counts, up to a division by zero.
    const uint64_t stepsPerRevolution = uint64_t{motorMicroSteps} * static_cast<uint64_t>(fullSteps);
    r.rps = double(actualVelocity) / double(stepsPerRevolution);
    if (doubleEdge)
        r.rps *= 2.0;
    r.rpm = r.rps * 60.0;
    r.valid = true;
    return r;
}

int ParseFullSteps(const QString& text)
{
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    if (i == t.size())
        return 0;
    int64_t value = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c - u'0');
        if (value > int64_t{std::numeric_limits<int>::max()} + 1)
            return 0;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return 0;
    return static_cast<int>(value);
}

double ParseRSense(const QString& text)
{
    QLocale c = QLocale::c();
    // "," is the thousands separator of the shown numbers, never part of a typed one.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

bool FullStepsKeyAllowed(QChar c)
{
    const char16_t u = c.unicode();
    return u == 8 || u == 9 || u == 13 || (u >= u'0' && u <= u'9');
}
