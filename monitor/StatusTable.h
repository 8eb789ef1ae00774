#pragma once

// The status values the module reports, described once as data: the poll
// cycle, the DRVSTATUS page, the CSV record, the command line's status line,
// the simulated module, the benchmark and the tests all follow this table.
// A new value is one row here (and a member of StatusReading), plus its
// place on the page.

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <vector>

#include "monitor/StatusReading.h"

struct StatusValueDef {
    StatusValue value;
    std::uint8_t parameter;   // read with command 6, in table order within a cycle
    const char* caption;      // the page's label, UTF-8
    // Keeps the reply's bits the page shows.
    void (*store)(StatusReading& reading, std::int32_t reply);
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
    std::function<unsigned(const StatusReading& reading)> get;
    bool inLine;
    bool lineHex;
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
