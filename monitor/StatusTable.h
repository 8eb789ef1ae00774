#pragma once

// The status values the module reports, described once as data: the poll
// cycle, the DRVSTATUS page, the CSV record, the command line's status line,
// the simulated module, the benchmark and the Python module all follow this
// table. A new value is its enumerator, its row and its CSV column(s) here,
// plus its place on the page.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct StatusReading;

// The values of a reading in the order a cycle reads them.
enum class StatusValue { AmpTrim, Position, LoadWatch, Flags, Pin };
constexpr std::size_t kStatusValueCount = static_cast<std::size_t>(StatusValue::Pin) + 1;

struct StatusValueDef {
    StatusValue value;
    std::uint8_t parameter;   // read with command 6, in table order within a cycle
    std::uint32_t mask;       // the reply's bits the page shows
    const char* caption;      // the page's label, UTF-8
};

// In the order a cycle reads them.
const std::vector<StatusValueDef>& StatusValues();
const StatusValueDef& StatusValueOf(StatusValue value);
std::vector<std::uint8_t> StatusCycleParameters();
bool IsStatusParameter(std::uint8_t parameter);

// One column of the status record (CSV) after its time column; the status
// line shows the columns marked for it, FLAGS as two hexadecimal digits.
struct StatusColumn {
    const char* name;         // "AT"; in lower case, the Python attribute
    StatusValue source;       // the reading it comes from
    bool inLine;
    bool lineHex;
    // What the column shows of its value; empty: the value itself.
    std::function<unsigned(unsigned value)> derive;

    unsigned Get(const StatusReading& reading) const;
};

const std::vector<StatusColumn>& StatusColumns();

// The eight flag bits of parameter 208, bit 7 first: lamp and label names
// and captions of the page, as they stand from top to bottom.
struct StatusFlagDef {
    int bit;
    const char* column;       // CSV column
    const char* ledName;
    const char* labelName;
    const char* caption;
};
const std::vector<StatusFlagDef>& StatusFlags();
