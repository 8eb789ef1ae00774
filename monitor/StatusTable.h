#pragma once

// The status values the module reports, described once as data: the poll
// cycle, the DRVSTATUS page, the CSV record, the command line's status line,
// the simulated module, the benchmark and the Python module all follow this
// table. A new value is its enumerator, its row and its CSV column(s) here,
// plus its place on the page.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <vector>

#include "link/ModuleParameters.h"

struct StatusReading;

// The values of a reading in the order a cycle reads them.
enum class StatusValue { AmpTrim, Position, LoadWatch, Flags, Pin };

struct StatusValueDef {
    StatusValue value{};
    std::uint8_t parameter = 0;   // read with command 6, in table order within a cycle
    std::uint32_t mask = 0;       // the reply's bits the page shows
    const char* caption = "";     // the page's label, UTF-8
};

// A row names its values:
//   TStatusRow(StatusValue::Pin).Parameter(kParLwTstPin).Mask(0x1).Caption("LW_TST pin")
class TStatusRow
{
public:
    constexpr explicit TStatusRow(StatusValue value) { def_.value = value; }
    constexpr TStatusRow& Parameter(std::uint8_t number) { def_.parameter = number; return *this; }
    constexpr TStatusRow& Mask(std::uint32_t bits) { def_.mask = bits; return *this; }
    constexpr TStatusRow& Caption(const char* text) { def_.caption = text; return *this; }
    constexpr operator StatusValueDef() const { return def_; }

private:
    StatusValueDef def_;
};

// In the order a cycle reads them; a row's place is its StatusValue.
inline constexpr StatusValueDef kStatusValueTable[] = {
    TStatusRow(StatusValue::AmpTrim).Parameter(kParAmpTrim).Mask(0xFF).Caption("AT - Amp Trim"),
    TStatusRow(StatusValue::Position).Parameter(kParMicroStep).Mask(0xFFFF).Caption("MSTEP - Micro step position"),
    TStatusRow(StatusValue::LoadWatch).Parameter(kParLoadWatch).Mask(0xFFFF).Caption("LW - loadWatch"),
    TStatusRow(StatusValue::Flags).Parameter(kParFlags).Mask(0xFF),  // its eight lamps: StatusFlags()
    TStatusRow(StatusValue::Pin).Parameter(kParLwTstPin).Mask(0x1).Caption("LW_TST pin"),
};
constexpr std::size_t kStatusValueCount = std::size(kStatusValueTable);

namespace status_table_detail {
constexpr bool InEnumOrder()
{
    for (std::size_t i = 0; i < kStatusValueCount; ++i) {
        if (static_cast<std::size_t>(kStatusValueTable[i].value) != i)
            return false;
    }
    return true;
}
} // namespace status_table_detail
static_assert(status_table_detail::InEnumOrder(), "status rows stand in StatusValue order");

// In the order a cycle reads them.
const std::array<StatusValueDef, kStatusValueCount>& StatusValues();
const StatusValueDef& StatusValueOf(StatusValue value);
std::vector<std::uint8_t> StatusCycleParameters();
bool IsStatusParameter(std::uint8_t parameter);

// How the command line's status line shows a column: not at all, as a
// number, as a bit (0 or 1) or as two hexadecimal digits.
enum class LineForm { Absent, Number, Bit, HexByte };

// One column of the status record (CSV) after its time column.
struct StatusColumn {
    const char* name = "";         // "AT"; in lower case, the Python attribute
    StatusValue source{};          // the reading it comes from
    LineForm line = LineForm::Absent;
    // What the column shows of its value; empty: the value itself.
    std::function<unsigned(unsigned value)> derive;

    unsigned Get(const StatusReading& reading) const;
};

const std::vector<StatusColumn>& StatusColumns();

// The eight flag bits of parameter 208, bit 7 first: lamp and label names
// and captions of the page, as they stand from top to bottom.
struct StatusFlagDef {
    int bit = 0;
    const char* column = "";      // CSV column
    const char* ledName = "";
    const char* labelName = "";
    const char* caption = "";
};
const std::vector<StatusFlagDef>& StatusFlags();
