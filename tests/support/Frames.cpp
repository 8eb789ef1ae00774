/*
 * Builds the exact frames a test expects the simulated module to receive, each addressed to one
 * module and motor. It also renders a list of frames as upper-case hex for failure messages.
 */
#include "support/Frames.h"

#include <QByteArray>
#include <QStringList>

#include "link/ModuleParameters.h"

ModuleCommand Frame(uint8_t command, uint8_t type, int32_t value)
{
    return BuildModuleCommand(kModuleAddress, command, type, kMotor, value);
}

// Gives one get-parameter frame per type, in the order given, each with value 0.
std::vector<ModuleCommand> GetFrames(std::initializer_list<uint8_t> parameters)
{
    std::vector<ModuleCommand> frames;
    for (uint8_t p : parameters)
        frames.push_back(Frame(kCmdGetParameter, p, 0));
    return frames;
}

QString Hex(const std::vector<ModuleCommand>& frames)
{
    QStringList lines;
    for (const ModuleCommand& f : frames)
        lines << QByteArray(reinterpret_cast<const char*>(f.data()), int(f.size())).toHex(' ').toUpper();
    return lines.join(u'\n');
}
