// The chip's own ramp generator: velocity changes at the set acceleration
// (parameter 5, 0 for none) up to the set maximum (4), a move brakes to stop
// on its target, and stop on stall (181) ends the move where the load watch
// flags a stall at or above that velocity.

#include "sim/SimMotor.h"

#include "link/ModuleParameters.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr double kStepSeconds = 0.001;

double Approach(double value, double target, double maxChange)
{
    if (maxChange < 0)  // no acceleration limit
        return target;
    if (value < target)
        return std::min(target, value + maxChange);
    return std::max(target, value - maxChange);
}

class TRampMotor final : public TSimMotor
{
public:
    void Rotate(double velocity) override
    {
        mode_ = Mode::Rotate;
        targetVelocity_ = velocity;
    }

    void Stop() override
    {
        if (mode_ != Mode::Idle)
            mode_ = Mode::Stopping;
    }

    void MoveTo(double position) override
    {
        mode_ = Mode::Move;
        targetPosition_ = position;
    }

    void Halt() override { velocity_ = 0.0; }

    bool Advance(double seconds, const TMotorSurroundings& module) override
    {
        while (seconds > 0 && mode_ != Mode::Idle) {
            // Cruising needs no stepping: jump to the end in one go.
            if (mode_ == Mode::Rotate && velocity_ == targetVelocity_ && module.Setting(kParStopOnStall) <= 0) {
                position_ += velocity_ * seconds;
                break;
            }
            const double dt = std::min(seconds, kStepSeconds);
            if (Step(dt, module))
                return true;
            seconds -= dt;
        }
        return false;
    }

    bool Turning() const override { return mode_ != Mode::Idle; }
    double Position() const override { return position_; }
    double Velocity() const override { return velocity_; }

private:
    enum class Mode { Idle, Rotate, Move, Stopping };

    // True when it stopped on a stall.
    bool Step(double dt, const TMotorSurroundings& module)
    {
        const double accel = module.Setting(kParAcceleration);
        const double maxChange = accel > 0 ? accel * dt : -1.0;  // 0: no ramp
        switch (mode_) {
        case Mode::Idle:
            return false;
        case Mode::Rotate:
            velocity_ = Approach(velocity_, targetVelocity_, maxChange);
            position_ += velocity_ * dt;
            break;
        case Mode::Stopping:
            velocity_ = Approach(velocity_, 0.0, maxChange);
            position_ += velocity_ * dt;
            if (velocity_ == 0.0)
                mode_ = Mode::Idle;
            break;
        case Mode::Move: {
            const double toGo = targetPosition_ - position_;
            if (std::fabs(toGo) < 0.5 && (maxChange < 0 || std::fabs(velocity_) <= maxChange)) {
                position_ = targetPosition_;
                velocity_ = 0.0;
                mode_ = Mode::Idle;
                break;
            }
            const double vmax = std::fabs(static_cast<double>(module.Setting(kParMaxVelocity)));
            // The fastest speed from which the ramp can still stop at the target.
            const double braking = accel > 0 ? std::sqrt(2.0 * accel * std::fabs(toGo)) : vmax;
            const double wanted = std::copysign(std::min(vmax, braking), toGo);
            velocity_ = Approach(velocity_, wanted, maxChange);
            const double next = position_ + velocity_ * dt;
            if ((targetPosition_ - next) * toGo <= 0) {  // reached or passed
                position_ = targetPosition_;
                velocity_ = 0.0;
                mode_ = Mode::Idle;
            } else {
                position_ = next;
            }
            break;
        }
        }
        const std::int32_t stallSpeed = module.Setting(kParStopOnStall);
        if (stallSpeed > 0 && std::fabs(velocity_) >= stallSpeed && module.StallFlag()) {
            // The motor stops where it stalled.
            velocity_ = 0.0;
            mode_ = Mode::Idle;
            return true;
        }
        return false;
    }

    Mode mode_ = Mode::Idle;
    double position_ = 0.0;        // microsteps
    double velocity_ = 0.0;        // microsteps per second
    double targetVelocity_ = 0.0;
    double targetPosition_ = 0.0;
};

} // namespace

std::unique_ptr<TSimMotor> MakeRampMotor()
{
    return std::make_unique<TRampMotor>();
}
