#pragma once

// The addresses the window opens: the logo's web page and the help. Kept
// together so a new web page is one edit. The module's USB ids are in
// link/ModuleIdentity.h, beside discovery.
namespace AppConfig {

inline constexpr const char* kFeatureWebAddress = "https://qrx-devices.example/lowheat";
inline constexpr const char* kHelpAddress = "https://qrx-devices.example/qrxm-db718/help";

} // namespace AppConfig
