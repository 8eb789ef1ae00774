#pragma once

#include <array>
#include <cstdint>

// The loadWatch and ampTrim history behind the graph. Both lines share one
// index: TimeStep is the index of the newest sample, 0 while empty. While
// filling, sample n goes to index n (index 0 keeps its zero); once full, every
// sample shifts both lines down one place, so the graph scrolls.
struct TGraphHistory
{
    static constexpr uint32_t LastIndex = 421;

    std::array<uint16_t, LastIndex + 1> LWLine{};
    std::array<uint8_t, LastIndex + 1> ATLine{};
    uint32_t TimeStep = 0;

    // Runs once per poll cycle: moves at most a few hundred bytes and never
    // allocates.
    void Append(uint16_t loadWatch, uint8_t ampTrim);
};
