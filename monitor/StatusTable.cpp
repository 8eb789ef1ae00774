/*
 * Builds the status tables once, each on its first call, and hands out references to them. The
 * flag rows and the columns are made by small builder classes whose named setters chain and then
 * convert into the plain structs. StatusValues() is the constexpr table copied into an array whose
 * index is the StatusValue, and the lookups search it in cycle order. StatusReading::Store masks a
 * reply by its row, and StatusColumn::Get turns the stored value into a CSV cell, applying the
 * column's derive function when it has one.
 */
#include "monitor/StatusTable.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "link/ModuleParameters.h"
#include "monitor/StatusReading.h"

namespace {

using V = StatusValue;

// A flag bit, each name by its kind.
class TFlagRow
{
public:
    // Each setter fills one field and returns *this, so a row reads as one chained expression; the
    // conversion copies the finished StatusFlagDef into the vector's initializer list.
    TFlagRow(int bit, const char* column)
    {
        flag_.bit = bit;
        flag_.column = column;
    }
    TFlagRow& Lamp(const char* objectName) { flag_.ledName = objectName; return *this; }
    TFlagRow& Label(const char* objectName) { flag_.labelName = objectName; return *this; }
    TFlagRow& Caption(const char* text) { flag_.caption = text; return *this; }
    operator StatusFlagDef() const { return flag_; }

private:
    StatusFlagDef flag_;
};

// A local, not a namespace-scope vector: the table may be wanted during
// another file's static initialisation.
const std::vector<StatusFlagDef>& Flags()
{
    static const std::vector<StatusFlagDef> flags = {
        TFlagRow(7, "STST").Lamp("LedDrvStatusSTST").Label("LblDrvStatusSTST").Caption("STST - Stand still"),
        TFlagRow(6, "OLB").Lamp("LedDrvStatusOLB").Label("LblDrvStatusOLB").Caption("OLB - Open load B"),
        TFlagRow(5, "OLA").Lamp("LedDrvStatusOLA").Label("LblDrvStatusOLA").Caption("OLA - Open load A"),
        TFlagRow(4, "S2GB").Lamp("LedDrvStatusS2GB").Label("LblDrvStatusS2GB").Caption("S2GB - Short to GND B"),
        TFlagRow(3, "S2GA").Lamp("LedDrvStatusS2GA").Label("LblDrvStatusS2GA").Caption("S2GA - Short to GND A"),
        TFlagRow(2, "OTPW").Lamp("LedDrvStatusOTPW").Label("LblDrvStatusOTPW").Caption("OTPW - Overtemp. pre-warn."),
        TFlagRow(1, "OT").Lamp("LedDrvStatusOT").Label("LblDrvStatusOT").Caption("OT- Overtemperature"),
        TFlagRow(0, "LWFLAG").Lamp("LedDrvStatusLW").Label("LblDrvStatusFlagLW").Caption("LW - loadWatch"),
    };
    return flags;
}

} // namespace

// The static_assert in the header keeps the rows in enumerator order, so element i of this array
// is the row of StatusValue i.
const std::array<StatusValueDef, kStatusValueCount>& StatusValues()
{
    static const std::array<StatusValueDef, kStatusValueCount> values = [] {
        std::array<StatusValueDef, kStatusValueCount> out{};
        std::copy(std::begin(kStatusValueTable), std::end(kStatusValueTable), out.begin());
        return out;
    }();
    return values;
}

// This is a linear search over the rows. It throws only for a value with no row, such as an
// integer cast to StatusValue beyond Pin.
const StatusValueDef& StatusValueOf(StatusValue value)
{
    for (const StatusValueDef& def : StatusValues()) {
        if (def.value == value)
            return def;
    }
    throw std::out_of_range("no such status value");
}

// The list holds one parameter per row in cycle order, so it has as many entries as
// kStatusValueCount.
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
    // The reply is reinterpreted as unsigned and then masked. For example, a reply of -1 stores
    // 0xFFFF for Position and 1 for Pin.
    values[static_cast<std::size_t>(value)] = static_cast<std::uint32_t>(reply) & StatusValueOf(value).mask;
}

unsigned StatusColumn::Get(const StatusReading& reading) const
{
    const unsigned value = reading.Value(source);
    // An empty derive means the cell is the stored value unchanged.
    return derive ? derive(value) : value;
}

namespace {

// A column, each value by its name.
class TColumnRow
{
public:
    TColumnRow(const char* name, StatusValue source)
    {
        column_.name = name;
        column_.source = source;
    }
    TColumnRow& Line(LineForm form) { column_.line = form; return *this; }
    TColumnRow& Derive(std::function<unsigned(unsigned)> derive) { column_.derive = std::move(derive); return *this; }
    operator StatusColumn() const { return column_; }

private:
    StatusColumn column_;
};

} // namespace

const std::vector<StatusColumn>& StatusColumns()
{
    static const std::vector<StatusColumn> columns = [] {
        // The pointer-to-member picks the pha or phb lamp. Each call recomputes the lamps from the
        // 16-bit position and yields 1 or 0.
        const auto phase = [](bool PhaseLamps::*lamp) {
            return [lamp](unsigned position) {
                return PhasesFromPosition(static_cast<std::uint16_t>(position)).*lamp ? 1u : 0u;
            };
        };
        std::vector<StatusColumn> out = {
            TColumnRow("AT", V::AmpTrim).Line(LineForm::Number),
            TColumnRow("MSTEP", V::Position).Line(LineForm::Number),
            TColumnRow("PHA", V::Position).Line(LineForm::Bit).Derive(phase(&PhaseLamps::pha)),
            TColumnRow("PHB", V::Position).Line(LineForm::Bit).Derive(phase(&PhaseLamps::phb)),
            TColumnRow("LW", V::LoadWatch).Line(LineForm::Number),
            TColumnRow("FLAGS", V::Flags).Line(LineForm::HexByte),
        };
        // Each flag bit, from bit 7 down, in the record only.
        for (const StatusFlagDef& flag : Flags()) {
            const int bit = flag.bit;
            // The bit is captured by value so that each column tests its own bit. Line stays
            // Absent, so these columns appear in the CSV only.
            out.push_back(TColumnRow(flag.column, V::Flags).Derive([bit](unsigned flags) {
                return FlagBit(static_cast<std::uint8_t>(flags), bit) ? 1u : 0u;
            }));
        }
        // LWPIN comes after the eight flag columns, which gives 6 + 8 + 1 = 15 columns.
        out.push_back(TColumnRow("LWPIN", V::Pin).Line(LineForm::Bit));
        return out;
    }();
    return columns;
}

const std::vector<StatusFlagDef>& StatusFlags()
{
    // This returns the same static vector that the flag columns were built from, in the same bit 7
    // to bit 0 order.
    return Flags();
}
