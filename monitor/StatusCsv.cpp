#include "monitor/StatusCsv.h"

namespace {

void AppendNumber(QByteArray& line, unsigned long long value)
{
    line += QByteArray::number(value);
}

void AppendBit(QByteArray& line, bool bit)
{
    line += ',';
    line += bit ? '1' : '0';
}

} // namespace

QByteArray StatusCsvHeader()
{
    return QByteArrayLiteral("time_s,AT,MSTEP,PHA,PHB,LW,FLAGS,STST,OLB,OLA,S2GB,S2GA,OTPW,OT,LWFLAG,LWPIN\n");
}

QByteArray StatusCsvRow(std::int64_t elapsedMs, const StatusReading& r)
{
    // Integer arithmetic keeps the decimal point a "." in every locale.
    const auto ms = static_cast<unsigned long long>(elapsedMs < 0 ? 0 : elapsedMs);
    QByteArray line;
    line.reserve(64);
    AppendNumber(line, ms / 1000);
    line += '.';
    line += QByteArray::number(ms % 1000).rightJustified(3, '0');
    for (unsigned value : {unsigned(r.ampTrim), unsigned(r.position)}) {
        line += ',';
        AppendNumber(line, value);
    }
    const PhaseLamps phases = r.Phases();
    AppendBit(line, phases.pha);
    AppendBit(line, phases.phb);
    for (unsigned value : {unsigned(r.loadWatch), unsigned(r.flags)}) {
        line += ',';
        AppendNumber(line, value);
    }
    for (int bit = 7; bit >= 0; --bit)
        AppendBit(line, FlagBit(r.flags, bit));
    AppendBit(line, r.pin);
    line += '\n';
    return line;
}
