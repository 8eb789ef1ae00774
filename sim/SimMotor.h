#pragma once

#include <cstdint>

// What a motor sees of the module while it moves: the parameter store and
// whether the load watch reports a stall as the motor turns now.
class TMotorSurroundings
{
public:
    virtual std::int32_t Setting(std::uint8_t number) const = 0;  // a parameter's stored value
    virtual bool StallFlag() const = 0;

protected:
    ~TMotorSurroundings() = default;
};

// The simulated motor: how it follows the commands over time. One class per
// behaviour, each in a file of its own and registered in SimMotors.cpp; the
// module owns one, and calls it with its lock held.
class TSimMotor
{
public:
    virtual ~TSimMotor() = default;

    // The commands, from now on.
    virtual void Rotate(double velocity) = 0;   // microsteps per second, signed
    virtual void Stop() = 0;                    // to a standstill
    virtual void MoveTo(double position) = 0;   // microsteps
    // The driver stage is off: no velocity now, and the command stays for
    // when it comes back.
    virtual void Halt() = 0;

    // `seconds` more of the command under way. True when the motor stopped
    // on a stall (stop on stall, parameter 181).
    virtual bool Advance(double seconds, const TMotorSurroundings& module) = 0;

    virtual bool Turning() const = 0;   // a command is under way
    virtual double Position() const = 0;  // microsteps
    virtual double Velocity() const = 0;  // microsteps per second
};
