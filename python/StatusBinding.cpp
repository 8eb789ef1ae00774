// qrxm.Status: one status cycle's values under the CSV recording's column names.

#include "python/Bindings.h"

#include <QByteArray>

#include "monitor/StatusTable.h"

namespace py = pybind11;

namespace qrxm_py {

namespace {

py::object g_statusType;

} // namespace

void BindStatus(py::module_& m)
{
    py::list fields;
    for (const StatusColumn& column : StatusColumns())
        fields.append(py::str(QByteArray(column.name).toLower().toStdString()));
    g_statusType = py::module_::import("collections").attr("namedtuple")("Status", fields);
    g_statusType.attr("__module__") = "qrxm";
    g_statusType.attr("__doc__") = R"(What one status cycle read, as the DRVSTATUS page shows it.

The fields are the columns of a status recording (File > Record status...,
status --csv) in lower case: at (ampTrim), mstep (micro step position), pha,
phb (phase polarities), lw (loadWatch), flags (the flag byte), its bits stst,
olb, ola, s2gb, s2ga, otpw, ot, lwflag (bit 7 down to bit 0), and lwpin (the
LW_TST pin). All ints; the bits are 0 or 1.)";
    m.attr("Status") = g_statusType;
}

TStatusResult MakeStatus(const StatusReading& reading)
{
    py::list values;
    for (const StatusColumn& column : StatusColumns())
        values.append(py::int_(column.get(reading)));
    return {g_statusType(*values)};
}

} // namespace qrxm_py
