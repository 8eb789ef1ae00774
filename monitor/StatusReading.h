#pragma once

#include <cstdint>

#include "monitor/StatusDecode.h"

// What one status poll cycle read from the module, masked to the bits the
// page shows. The page, the graph and the command line are all fed this.
struct StatusReading {
    std::uint8_t ampTrim = 0;
    std::uint16_t position = 0;   // micro-step position
    std::uint16_t loadWatch = 0;
    std::uint8_t flags = 0;       // bit 7 STST .. bit 0 LW
    bool pin = false;             // the LW_TST pin
    bool resetServed = false;     // the cycle sent the driver stage off and on again

    PhaseLamps Phases() const { return PhasesFromPosition(position); }
};

// The values of a reading in the order a cycle reads them.
enum class StatusValue { AmpTrim, Position, LoadWatch, Flags, Pin };
