#pragma once

#include <cstdint>

struct PhaseLamps { bool pha; bool phb; };

// PHA is bit 9 of the micro-step position, PHB bit 9 XOR bit 8.
constexpr PhaseLamps PhasesFromPosition(std::uint16_t position)
{
    const bool b9 = (position >> 9) & 1;
    const bool b8 = (position >> 8) & 1;
    return {b9, b9 != b8};
}

constexpr bool FlagBit(std::uint8_t flags, int bit)
{
    return (flags >> bit) & 1;
}
