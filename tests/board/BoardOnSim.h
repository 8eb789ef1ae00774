#pragma once

#include <exception>
#include <stdexcept>
#include <vector>

#include "board/Board.h"
#include "link/ModuleParameters.h"
#include "sim/SimModule.h"
#include "support/Frames.h"

// A board on its own, talking to a simulated module over a real
// pseudo-terminal; nothing of the window is created.
struct BoardOnSim {
    TSimModule sim;
    TBoard board;
    BoardOnSim()
    {
        QString error;
        if (!sim.Start(&error))
            throw std::runtime_error(error.toStdString());
        if (!board.Open(sim.DevicePath()))
            throw std::runtime_error("the board did not open the simulated module's port");
    }
};

inline ModuleCommand Set(uint8_t parameter, int32_t value)
{
    return Frame(kCmdSetParameter, parameter, value);
}

// The Stop button's frames.
inline std::vector<ModuleCommand> StopFrames(int32_t acceleration)
{
    return {Set(kParAcceleration, acceleration), Frame(kCmdStop, 0, 0)};
}

// The failure is of kind E.
template <class E>
inline bool Is(const std::exception_ptr& e)
{
    try {
        std::rethrow_exception(e);
    } catch (const E&) {
        return true;
    } catch (...) {
    }
    return false;
}
