#include "monitor/StatusTable.h"

#include <stdexcept>

#include "link/ModuleParameters.h"

namespace {

using R = StatusReading;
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
        {V::AmpTrim, kParAmpTrim, "AT - Amp Trim",
         [](R& r, std::int32_t v) { r.ampTrim = static_cast<std::uint8_t>(v); }},
        {V::Position, kParMicroStep, "MSTEP - Micro step position",
         [](R& r, std::int32_t v) { r.position = static_cast<std::uint16_t>(v); }},
        {V::LoadWatch, kParLoadWatch, "LW - loadWatch",
         [](R& r, std::int32_t v) { r.loadWatch = static_cast<std::uint16_t>(v); }},
        {V::Flags, kParFlags, "",
         [](R& r, std::int32_t v) { r.flags = static_cast<std::uint8_t>(v); }},
        {V::Pin, kParLwTstPin, "LW_TST pin", [](R& r, std::int32_t v) { r.pin = (v & 1) != 0; }},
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

const std::vector<StatusColumn>& StatusColumns()
{
    static const std::vector<StatusColumn> columns = [] {
        std::vector<StatusColumn> out = {
            {"AT", V::AmpTrim, [](const R& r) { return unsigned(r.ampTrim); }, true, false},
            {"MSTEP", V::Position, [](const R& r) { return unsigned(r.position); }, true, false},
            {"PHA", V::Position, [](const R& r) { return r.Phases().pha ? 1u : 0u; }, true, false},
            {"PHB", V::Position, [](const R& r) { return r.Phases().phb ? 1u : 0u; }, true, false},
            {"LW", V::LoadWatch, [](const R& r) { return unsigned(r.loadWatch); }, true, false},
            {"FLAGS", V::Flags, [](const R& r) { return unsigned(r.flags); }, true, true},
        };
        for (const StatusFlagDef& flag : Flags()) {
            const int bit = flag.bit;
            out.push_back({flag.column, V::Flags, [bit](const R& r) { return FlagBit(r.flags, bit) ? 1u : 0u; },
                           false, false});
        }
        out.push_back({"LWPIN", V::Pin, [](const R& r) { return r.pin ? 1u : 0u; }, true, false});
        return out;
    }();
    return columns;
}

const std::vector<StatusFlagDef>& StatusFlags()
{
    return Flags();
}
