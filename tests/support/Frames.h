#pragma once

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "link/Frame.h"

// The frames a test expects on the line, and their hex for a readable failure.
ModuleCommand Frame(uint8_t command, uint8_t type, int32_t value);
std::vector<ModuleCommand> GetFrames(std::initializer_list<uint8_t> parameters);
QString Hex(const std::vector<ModuleCommand>& frames);
