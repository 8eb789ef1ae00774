#pragma once

#include <QString>

#include <memory>
#include <vector>

#include "sim/SimMotor.h"

// The motor behaviours the simulated module can drive, by name; the first
// is the one a module starts with.
struct SimMotorKind {
    const char* name;
    std::unique_ptr<TSimMotor> (*make)();
};
const std::vector<SimMotorKind>& SimMotorKinds();

// A new motor of the named behaviour; null for a name not in the list.
std::unique_ptr<TSimMotor> MakeSimMotor(const QString& name);
