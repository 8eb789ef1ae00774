#pragma once

#include <array>
#include <cstdint>

#include "monitor/StatusDecode.h"
#include "monitor/StatusTable.h"

// What one status poll cycle read from the module, each value masked to the
// bits the page shows. The page, the graph and the command line are all fed
// this.
struct StatusReading {
    std::array<std::uint32_t, kStatusValueCount> values{};   // by StatusValue
    bool resetServed = false;     // the cycle sent the driver stage off and on again

    std::uint32_t Value(StatusValue value) const { return values[static_cast<std::size_t>(value)]; }
    void Store(StatusValue value, std::int32_t reply);   // masked as its table row says

    // The values the graph and the lamps compute with.
    std::uint8_t AmpTrim() const { return static_cast<std::uint8_t>(Value(StatusValue::AmpTrim)); }
    std::uint16_t Position() const { return static_cast<std::uint16_t>(Value(StatusValue::Position)); }
    std::uint16_t LoadWatch() const { return static_cast<std::uint16_t>(Value(StatusValue::LoadWatch)); }
    std::uint8_t Flags() const { return static_cast<std::uint8_t>(Value(StatusValue::Flags)); }
    PhaseLamps Phases() const { return PhasesFromPosition(Position()); }
};
