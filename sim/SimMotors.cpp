/*
 * Maps behaviour names to motor makers. SimMotorKinds builds one static table on first use, and
 * MakeSimMotor searches it for an exact name match, returning null when none matches.
 */
#include "sim/SimMotors.h"

// Each behaviour's file gives its maker.
std::unique_ptr<TSimMotor> MakeRampMotor();

const std::vector<SimMotorKind>& SimMotorKinds()
{
    static const std::vector<SimMotorKind> kinds = {
        {"ramp", MakeRampMotor},
    };
    return kinds;
}

std::unique_ptr<TSimMotor> MakeSimMotor(const QString& name)
{
    for (const SimMotorKind& kind : SimMotorKinds()) {
        if (name == QLatin1String(kind.name))
            return kind.make();
    }
    return nullptr;
}
