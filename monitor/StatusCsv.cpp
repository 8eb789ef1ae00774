/*
 * Builds the status record's CSV lines. The header writes time_s and then the name of each entry
 * of StatusColumns(), and each row writes the elapsed time and then each entry's value in that
 * same order, so the columns stay aligned.
 */
#include "monitor/StatusCsv.h"

#include "monitor/StatusTable.h"

QByteArray StatusCsvHeader()
{
    QByteArray line = QByteArrayLiteral("time_s");
    for (const StatusColumn& column : StatusColumns()) {
        line += ',';
        line += column.name;
    }
    line += '\n';
    return line;
}

QByteArray StatusCsvRow(std::int64_t elapsedMs, const StatusReading& r)
{
    // Integer arithmetic keeps the decimal point a "." in every locale.
    const auto ms = static_cast<unsigned long long>(elapsedMs < 0 ? 0 : elapsedMs);
    QByteArray line;
    line.reserve(64);
    line += QByteArray::number(ms / 1000);
    line += '.';
    // Pads the milliseconds to three digits, so 61005 ms becomes "61.005" and not "61.5".
    line += QByteArray::number(ms % 1000).rightJustified(3, '0');
    for (const StatusColumn& column : StatusColumns()) {
        line += ',';
        line += QByteArray::number(column.Get(r));
    }
    line += '\n';
    return line;
}
