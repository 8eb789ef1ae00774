#pragma once

#include <cstdint>

// The simulated motor's loadWatch reading (parameter 206) and flag (bit 0 of
// 208). The manual page qrxm-sim(1) states the same model; keep both alike.
//
// Moving at |v| pps with current scale CS against a mechanical load L (in
// percent of the torque that full current holds at standstill):
//   holdable H(v) = 100 * (CS + 1) / 32 / (1 + |v| / kTorqueCornerVelocity)
//   margin    m   = 1 - L / H(v)                  (m <= 0: the motor stalls)
//   level         = kLoadWatchGain * |v| / (|v| + kBackEmfHalfVelocity) * m
//                   - kThresholdStep * LWT
// The reading is the level rounded plus a jitter of up to +-kJitter counts
// (+-kFilteredJitter with SFILT), kept within 1 to 1023; a stall or a level
// that rounds to 0 or less reads 0 with the flag set. At standstill the chip
// measures nothing and the reading sits at kStandstillLoadWatch.

inline constexpr int32_t kLoadWatchMax = 1023;
inline constexpr int32_t kStandstillLoadWatch = 972;
inline constexpr double kLoadWatchGain = 1023.0;
inline constexpr double kBackEmfHalfVelocity = 5000.0;    // pps
inline constexpr double kTorqueCornerVelocity = 40000.0;  // pps
inline constexpr double kThresholdStep = 8.0;             // counts per LWT step
inline constexpr int kJitter = 12;
inline constexpr int kFilteredJitter = 3;
inline constexpr double kMaxLoad = 1000.0;  // percent; more stalls any motor anyway

struct TLoadInputs {
    int32_t velocity = 0;      // pps, as the motor turns (on the ramp too); 0 when stopped
    int32_t currentScale = 0;  // CS; only its five bits count
    int32_t threshold = 0;     // LWT; clamped to -64..63 as the chip's 7-bit field
    bool filter = false;       // SFILT
    double load = 0.0;         // percent
};

struct TLoadWatch {
    int32_t value = 0;
    bool flag = false;
};

// The load the motor holds at this current and velocity, in percent.
double HoldableLoad(int32_t currentScale, int32_t velocity);

// `jitter` is added before the reading is kept in range; 0 gives the
// reading without noise.
TLoadWatch LoadWatchReading(const TLoadInputs& in, int jitter);

// The reading's noise: the same seed gives the same jitters in the same order.
class TLoadJitter
{
public:
    explicit TLoadJitter(uint32_t seed = 12345) : state_(seed) {}
    int Next(bool filter);

private:
    uint32_t state_;
};
