#pragma once

#include <array>

// The arithmetic of a loadWatch sweep: which velocities, what a step's
// samples sum up to, how a row is written, how long the rest takes. Pure.

#include <QString>

#include <cstdint>
#include <vector>

struct TSweepPlan {
    std::int32_t from = 0;           // pps, signed: the sign is the direction
    std::int32_t to = 0;             // pps
    int steps = 10;                  // velocities measured, `from` and `to` among them
    std::int32_t acceleration = 1000;  // pps/s, for the rotation and the stops
    int settleMs = 500;              // after each rotate command, before the first sample
    int samples = 20;                // readings of 206, 180, 208 per velocity
};

// The limits the Step/Dir page gives the same values.
inline constexpr std::int32_t kSweepVelocityLimit = 131000;
inline constexpr std::int32_t kSweepAccelerationLimit = 131000;
inline constexpr int kSweepStepsLimit = 1000;
inline constexpr int kSweepSettleLimitMs = 600000;
inline constexpr int kSweepSamplesLimit = 10000;

// std::invalid_argument naming the first value out of its range.
void CheckSweepPlan(const TSweepPlan& plan);
// The same, naming each value as its caller names it (from, to, steps,
// acceleration, settle, samples): the window by its fields' captions.
using TSweepPlanNames = std::array<const char*, 6>;
void CheckSweepPlan(const TSweepPlan& plan, const TSweepPlanNames& names);

// `steps` velocities from `from` to `to`, evenly spaced and rounded to whole
// pps; one step measures `from` alone.
std::vector<std::int32_t> SweepVelocities(const TSweepPlan& plan);

// One reading of a sample: loadWatch (206), ampTrim (180), flags (208).
struct TSweepSample {
    std::int32_t loadWatch = 0;
    std::int32_t ampTrim = 0;
    std::int32_t flags = 0;
};

// What one velocity measured.
struct TSweepRow {
    std::int32_t velocity = 0;
    std::int32_t lwMin = 0;
    double lwMean = 0.0;
    std::int32_t lwMax = 0;
    double lwStd = 0.0;      // population standard deviation
    double atMean = 0.0;
    bool flag = false;       // the loadWatch flag (bit 0 of 208) in any sample
};

// Needs at least one sample.
TSweepRow SummariseSweepStep(std::int32_t velocity, const std::vector<TSweepSample>& samples);

// "velocity,lw_min,lw_mean,lw_max,lw_std,at_mean,flag"
QString SweepCsvHeader();
// Means and deviation with two decimals, the flag as 0 or 1; no line end.
QString SweepCsvRow(const TSweepRow& row);
// One line for people: "2000 pps: loadWatch 312..330, mean 320.45, std 4.10; ampTrim 12.00; flag".
QString SweepText(const TSweepRow& row);

// Milliseconds a ramp at `acceleration` pps/s takes from one velocity to
// another (rounded up); 0 for no change. The settle time counts from its end.
int SweepRampMs(std::int32_t from, std::int32_t to, std::int32_t acceleration);

// How long a stopped sweep waits at most for the motor to stand still after
// its last stop: the ramp down from `velocity` plus this.
inline constexpr int kSweepStandstillSlackMs = 1200;

// Seconds the remaining steps take: each step's ramp from the velocity
// before (standstill before the first), its settle time and its exchanges,
// then the ramp down to standstill. The exchanges take `exchangeMs` each
// until steps are done; then what the done steps took beyond their ramps and
// settle times counts for each step left.
double SweepSecondsLeft(const TSweepPlan& plan, int done, double elapsedMs, double exchangeMs = 2.0);
