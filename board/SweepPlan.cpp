/*
 * Checks a sweep plan's ranges, spreads its velocities evenly between its ends, reduces one step's
 * samples to a summary row formatted for CSV and text, and estimates ramp times and how long a
 * sweep has left.
 */
#include "board/SweepPlan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// Bounds are inclusive; the message names the field, both limits and the refused value.
void CheckRange(const char* name, long long value, long long minimum, long long maximum)
{
    if (value < minimum || value > maximum)
        throw std::invalid_argument(std::string(name) + " must lie between " + std::to_string(minimum) + " and " +
                                    std::to_string(maximum) + ", not " + std::to_string(value) + ".");
}

QString Fixed2(double value)
{
    // No "-0.00" for a mean that rounds to zero.
    const double rounded = std::round(value * 100.0) / 100.0;
    // A mean of -0.004 rounds to -0.0, which equals 0.0 and so prints as "0.00".
    return QString::number(rounded == 0.0 ? 0.0 : rounded, 'f', 2);
}

} // namespace

void CheckSweepPlan(const TSweepPlan& plan)
{
    CheckSweepPlan(plan, {"from", "to", "steps", "acceleration", "settle", "samples"});
}

// The first field out of range throws, so only one fault is reported at a time.
void CheckSweepPlan(const TSweepPlan& plan, const TSweepPlanNames& names)
{
    CheckRange(names[0], plan.from, -kSweepVelocityLimit, kSweepVelocityLimit);
    CheckRange(names[1], plan.to, -kSweepVelocityLimit, kSweepVelocityLimit);
    CheckRange(names[2], plan.steps, 1, kSweepStepsLimit);
    CheckRange(names[3], plan.acceleration, 1, kSweepAccelerationLimit);
    CheckRange(names[4], plan.settleMs, 0, kSweepSettleLimitMs);
    CheckRange(names[5], plan.samples, 1, kSweepSamplesLimit);
}

std::vector<std::int32_t> SweepVelocities(const TSweepPlan& plan)
{
    std::vector<std::int32_t> out;
    out.reserve(static_cast<std::size_t>(std::max(plan.steps, 0)));
    for (int i = 0; i < plan.steps; ++i) {
        // A single step is just the start, which also avoids dividing by zero below; zero or fewer
        // steps give an empty list.
        if (plan.steps == 1) {
            out.push_back(plan.from);
            break;
        }
        // Even spacing with both ends included, rounded to nearest: 0 to 10 in 4 steps gives 0,
        // 3.33, 6.67, 10, so 0, 3, 7, 10.
        const double v = plan.from + (double(plan.to) - plan.from) * i / (plan.steps - 1);
        out.push_back(static_cast<std::int32_t>(std::lround(v)));
    }
    return out;
}

TSweepRow SummariseSweepStep(std::int32_t velocity, const std::vector<TSweepSample>& samples)
{
    if (samples.empty())
        throw std::invalid_argument("A sweep step needs at least one sample.");
    TSweepRow row;
    row.velocity = velocity;
    row.lwMin = row.lwMax = samples.front().loadWatch;
    double lwSum = 0.0;
    double atSum = 0.0;
    for (const TSweepSample& s : samples) {
        row.lwMin = std::min(row.lwMin, s.loadWatch);
        row.lwMax = std::max(row.lwMax, s.loadWatch);
        lwSum += s.loadWatch;
        atSum += s.ampTrim;
        // The flag is set when bit 0 of any sample's flags was.
        row.flag = row.flag || (s.flags & 1) != 0;
    }
    const double n = double(samples.size());
    row.lwMean = lwSum / n;
    row.atMean = atSum / n;
    double squares = 0.0;
    for (const TSweepSample& s : samples)
        squares += (s.loadWatch - row.lwMean) * (s.loadWatch - row.lwMean);
    // Population deviation, divided by n: loadWatch readings of 10 and 20 give mean 15 and std 5.
    row.lwStd = std::sqrt(squares / n);
    return row;
}

QString SweepCsvHeader()
{
    return QStringLiteral("velocity,lw_min,lw_mean,lw_max,lw_std,at_mean,flag");
}

QString SweepCsvRow(const TSweepRow& row)
{
    // Seven fields in the header's order; the means and the deviation have two decimals, the rest
    // are integers.
    return QStringLiteral("%1,%2,%3,%4,%5,%6,%7")
        .arg(row.velocity)
        .arg(row.lwMin)
        .arg(Fixed2(row.lwMean))
        .arg(row.lwMax)
        .arg(Fixed2(row.lwStd))
        .arg(Fixed2(row.atMean))
        .arg(row.flag ? 1 : 0);
}

QString SweepText(const TSweepRow& row)
{
    return QStringLiteral("%1 pps: loadWatch %2..%3, mean %4, std %5; ampTrim %6%7")
        .arg(row.velocity)
        .arg(row.lwMin)
        .arg(row.lwMax)
        .arg(Fixed2(row.lwMean))
        .arg(Fixed2(row.lwStd))
        .arg(Fixed2(row.atMean))
        .arg(row.flag ? QStringLiteral("; flag") : QString());
}

int SweepRampMs(std::int32_t from, std::int32_t to, std::int32_t acceleration)
{
    // Example: 0 to 1000 at 400 gives ceil(1000 * 1000 / 400) = 2500 ms. A rate of 0 or below
    // gives 0 rather than dividing.
    if (from == to)
        return 0;
    if (acceleration <= 0)
        return 0;
    const double ms = std::ceil(std::fabs(double(to) - double(from)) * 1000.0 / acceleration);
    return static_cast<int>(std::min(ms, double(std::numeric_limits<int>::max())));
}

double SweepSecondsLeft(const TSweepPlan& plan, int done, double elapsedMs, double exchangeMs)
{
    const std::vector<std::int32_t> velocities = SweepVelocities(plan);
    const int total = static_cast<int>(velocities.size());
    // Clamping done also covers an empty list: done becomes 0, equal to total, and the function
    // returns before back() is reached.
    done = std::clamp(done, 0, total);
    if (done == total)
        return 0.0;
    const auto before = [&](int i) { return i == 0 ? 0 : velocities[std::size_t(i - 1)]; };
    // 3 frames start a rotation, 3 per sample.
    double perStepExchangeMs = exchangeMs * (3.0 * plan.samples + 3.0);
    if (done > 0 && elapsedMs > 0.0) {
        double plannedMs = 0.0;
        for (int i = 0; i < done; ++i)
            plannedMs += SweepRampMs(before(i), velocities[std::size_t(i)], plan.acceleration) + plan.settleMs;
        // After some steps, their measured time beyond the planned ramps and settles, per step,
        // replaces the frame-count guess, floored at 0.
        perStepExchangeMs = std::max(0.0, (elapsedMs - plannedMs) / done);
    }
    double leftMs = 0.0;
    for (int i = done; i < total; ++i)
        leftMs += SweepRampMs(before(i), velocities[std::size_t(i)], plan.acceleration) + plan.settleMs
                  + perStepExchangeMs;
    // Adds the ramp from the last velocity back to rest at the plan's acceleration.
    leftMs += SweepRampMs(velocities.back(), 0, plan.acceleration);
    return leftMs / 1000.0;
}
