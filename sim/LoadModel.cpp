/*
 * Implements the load model the header sets out. HoldableLoad gives the torque ceiling,
 * LoadWatchReading turns the inputs and one jitter value into a reading and flag, and TLoadJitter
 * supplies that jitter from a linear congruential generator.
 */
#include "sim/LoadModel.h"

#include <algorithm>
#include <cmath>

double HoldableLoad(int32_t currentScale, int32_t velocity)
{
    // Only the five bits of CS count: CS 31 gives full current (1.0), CS 15 gives half (0.5), and
    // CS 32 acts as 0, giving 1/32.
    const double current = ((currentScale & 31) + 1) / 32.0;
    const double speed = std::fabs(static_cast<double>(velocity));
    return 100.0 * current / (1.0 + speed / kTorqueCornerVelocity);
}

TLoadWatch LoadWatchReading(const TLoadInputs& in, int jitter)
{
    if (in.velocity == 0) {
        const long value = kStandstillLoadWatch + jitter;
        return {static_cast<int32_t>(std::clamp<long>(value, 1, kLoadWatchMax)), false};
    }
    const double margin = 1.0 - in.load / HoldableLoad(in.currentScale, in.velocity);
    if (margin <= 0.0)
        return {0, true};
    const double speed = std::fabs(static_cast<double>(in.velocity));
    const double backEmf = speed / (speed + kBackEmfHalfVelocity);
    const int32_t threshold = std::clamp<int32_t>(in.threshold, -64, 63);
    const long level = std::lround(kLoadWatchGain * backEmf * margin - kThresholdStep * threshold);
    if (level <= 0)
        return {0, true};
    // Noise never makes a reading of 0: on the chip 0 and the flag go together.
    return {static_cast<int32_t>(std::clamp<long>(level + jitter, 1, kLoadWatchMax)), false};
}

int TLoadJitter::Next(bool filter)
{
    const int amplitude = filter ? kFilteredJitter : kJitter;
    state_ = state_ * 1103515245u + 12345u;
    // Bits 16 and up of the state are taken modulo 2*amplitude+1 and shifted down by amplitude,
    // giving -12..12, or -3..3 with the filter.
    return static_cast<int>((state_ >> 16) % static_cast<uint32_t>(2 * amplitude + 1)) - amplitude;
}
