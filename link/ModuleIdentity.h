#pragma once

#include <array>
#include <cstdint>

// The USB identity of the evaluation module's serial ports. A board revision
// with new ids is one edit here (and in the udev rule, which a test compares).
namespace ModuleIdentity {

inline constexpr std::uint16_t kVendorId = 0x3E7A;
inline constexpr std::array<std::uint16_t, 3> kProductIds = {0x0718, 0x0719, 0x071A};

} // namespace ModuleIdentity
