#pragma once

#include <cstdint>

// A stop with no deceleration set would never end its ramp: brake at the maximum.
constexpr std::int32_t StopAcceleration(std::int32_t acceleration)
{
    return acceleration <= 0 ? 65535 : acceleration;
}
