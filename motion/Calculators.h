#pragma once

#include <QChar>
#include <QString>
#include <cstdint>

// The current and velocity calculators, free of any control. A result that
// is not valid means: clear the boxes it would have filled.

struct CurrentResult
{
    bool valid = false;
    double peak = 0.0;  // amperes
    double rms = 0.0;   // amperes
};

// Coil current from the sense voltage (volts), the current scale CS and the
// sense resistor (ohms). Not valid unless the resistor is above 0.
CurrentResult CalcCurrent(double senseVoltage, uint32_t currentScale, double rSense);

struct SpeedResult
{
    bool valid = false;
    double rps = 0.0;
    double rpm = 0.0;
};

// Motor speed from the velocity last commanded (micro steps per second), the
// micro steps per full step, double-edge stepping and the motor's full steps
// per revolution. Not valid without micro steps or with a full-step count of
// 0 or less.
SpeedResult CalcSpeed(int32_t actualVelocity, uint32_t motorMicroSteps, bool doubleEdge, int fullSteps);

// The full-steps box as a decimal integer; 0 for anything else.
int ParseFullSteps(const QString& text);

// The RSense box as a number with "." as decimal separator; 0 for anything
// that is not a finite number.
double ParseRSense(const QString& text);

// Characters that may be typed into the full-steps box: digits and the
// editing keys backspace, tab and return.
bool FullStepsKeyAllowed(QChar c);
