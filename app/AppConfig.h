#pragma once

#include <array>
#include <cstdint>

// Identity of the evaluation module's USB serial ports and the address opened
// by the logo. Kept together so a board revision or a new web page is one edit.
namespace AppConfig {

inline constexpr std::uint16_t kModuleVendorId = 0x3E7A;
inline constexpr std::array<std::uint16_t, 3> kModuleProductIds = {0x0718, 0x0719, 0x071A};

inline constexpr const char* kFeatureWebAddress = "https://qrx-devices.example/lowheat";
inline constexpr const char* kHelpAddress = "https://qrx-devices.example/qrxm-db718/help";

} // namespace AppConfig
