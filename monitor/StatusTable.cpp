#include "monitor/StatusTable.h"

#include <stdexcept>

#include "link/ModuleParameters.h"
#include "monitor/StatusReading.h"

namespace {

using V = StatusValue;

// A local, not a namespace-scope vector: the table may be wanted during
// another file's static initialisation.
const std::vector<StatusFlagDef>& Flags()
{
    static const std::vector<StatusFlagDef> flags = {
        {7, "STST", "LedDrvStatusSTST", "LblDrvStatusSTST", "STST - Stand still"},
        {6, "OLB", "LedDrvStatusOLB", "LblDrvStatusOLB", "OLB - Open load B"},
        {5, "OLA", "LedDrvStatusOLA", "LblDrvStatusOLA", "OLA - Open load A"},
        {4, "S2GB", "LedDrvStatusS2GB", "LblDrvStatusS2GB", "S2GB - Short to GND B"},
        {3, "S2GA", "LedDrvStatusS2GA", "LblDrvStatusS2GA", "S2GA - Short to GND A"},
        {2, "OTPW", "LedDrvStatusOTPW", "LblDrvStatusOTPW", "OTPW - Overtemp. pre-warn."},
        {1, "OT", "LedDrvStatusOT", "LblDrvStatusOT", "OT- Overtemperature"},
        {0, "LWFLAG", "LedDrvStatusLW", "LblDrvStatusFlagLW", "LW - loadWatch"},
    };
    return flags;
}

} // namespace

const std::vector<StatusValueDef>& StatusValues()
{
    static const std::vector<StatusValueDef> values = {
        {V::AmpTrim, kParAmpTrim, 0xFF, "AT - Amp Trim"},
        {V::Position, kParMicroStep, 0xFFFF, "MSTEP - Micro step position"},
        {V::LoadWatch, kParLoadWatch, 0xFFFF, "LW - loadWatch"},
        {V::Flags, kParFlags, 0xFF, ""},
        {V::Pin, kParLwTstPin, 0x1, "LW_TST pin"},
    };
    return values;
}

const StatusValueDef& StatusValueOf(StatusValue value)
{
    for (const StatusValueDef& def : StatusValues()) {
        if (def.value == value)
            return def;
    }
    throw std::out_of_range("no such status value");
}

std::vector<std::uint8_t> StatusCycleParameters()
{
    std::vector<std::uint8_t> out;
    for (const StatusValueDef& def : StatusValues())
        out.push_back(def.parameter);
    return out;
}

bool IsStatusParameter(std::uint8_t parameter)
{
    for (const StatusValueDef& def : StatusValues()) {
        if (def.parameter == parameter)
            return true;
    }
    return false;
}

void StatusReading::Store(StatusValue value, std::int32_t reply)
{
    values[static_cast<std::size_t>(value)] = static_cast<std::uint32_t>(reply) & StatusValueOf(value).mask;
}

unsigned StatusColumn::Get(const StatusReading& reading) const
{
    const unsigned value = reading.Value(source);
    return derive ? derive(value) : value;
}

const std::vector<StatusColumn>& StatusColumns()
{
    static const std::vector<StatusColumn> columns = [] {
        const auto phase = [](bool PhaseLamps::*lamp) {
            return [lamp](unsigned position) {
                return PhasesFromPosition(static_cast<std::uint16_t>(position)).*lamp ? 1u : 0u;
            };
        };
        std::vector<StatusColumn> out = {
            {"AT", V::AmpTrim, true, false, {}},
            {"MSTEP", V::Position, true, false, {}},
            {"PHA", V::Position, true, false, phase(&PhaseLamps::pha)},
            {"PHB", V::Position, true, false, phase(&PhaseLamps::phb)},
            {"LW", V::LoadWatch, true, false, {}},
            {"FLAGS", V::Flags, true, true, {}},
        };
        for (const StatusFlagDef& flag : Flags()) {
            const int bit = flag.bit;
            out.push_back({flag.column, V::Flags, false, false,
                           [bit](unsigned flags) { return FlagBit(static_cast<std::uint8_t>(flags), bit) ? 1u : 0u; }});
        }
        out.push_back({"LWPIN", V::Pin, true, false, {}});
        return out;
    }();
    return columns;
}

const std::vector<StatusFlagDef>& StatusFlags()
{
    return Flags();
}
