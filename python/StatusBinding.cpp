// qrxm.Status: one status cycle's values under the CSV recording's column names.

#include "python/Bindings.h"

#include <QByteArray>
#include <string>

#include "monitor/StatusTable.h"

namespace py = pybind11;

namespace qrxm_py {

namespace {

py::object g_statusType;

} // namespace

void BindStatus(py::module_& m)
{
    // The attributes are the table's columns: a new status value documents
    // itself here.
    py::list fields;
    std::string doc = "What one status cycle read, as the DRVSTATUS page shows it.\n\n"
                      "The fields are the columns of a status recording (File > Record status...,\n"
                      "status --csv) in lower case, in their order:";
    for (const StatusColumn& column : StatusColumns()) {
        const std::string name = QByteArray(column.name).toLower().toStdString();
        fields.append(py::str(name));
        doc += ' ' + name;
    }
    doc += ".\nAll ints; a column of one bit is 0 or 1.";
    g_statusType = py::module_::import("collections").attr("namedtuple")("Status", fields);
    g_statusType.attr("__module__") = "qrxm";
    g_statusType.attr("__doc__") = doc;
    m.attr("Status") = g_statusType;
}

TStatusResult MakeStatus(const StatusReading& reading)
{
    py::list values;
    for (const StatusColumn& column : StatusColumns())
        values.append(py::int_(column.Get(reading)));
    return {g_statusType(*values)};
}

} // namespace qrxm_py
