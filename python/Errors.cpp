/*
 * Creates the module's three exception types and raises instances of them from C++. BindErrors
 * must run before any Raise function, since each Raise function reads a global type pointer that
 * stays null until then. The types derive from OSError, TimeoutError and Exception, and each is
 * added to the module under its short name. Each Raise function takes the GIL and builds an
 * instance by calling the type like a Python class. It then attaches any extra attributes and
 * passes the instance to PyErr_SetObject before throwing error_already_set, which pybind11 turns
 * back into the pending Python exception.
 */
#include "python/Errors.h"

#include "python/Bindings.h"

namespace py = pybind11;

namespace qrxm_py {

namespace {

// Set once by BindErrors; the new references PyErr_NewExceptionWithDoc returns are never released,
// so the types stay alive for the process.
PyObject* g_portError = nullptr;
PyObject* g_noReply = nullptr;
PyObject* g_stalled = nullptr;

PyObject* NewException(py::module_& m, const char* name, const char* doc, PyObject* base)
{
    // The dotted name makes each type report itself as qrxm.PortError and so on in tracebacks and
    // reprs.
    const std::string full = std::string("qrxm.") + name;
    PyObject* type = PyErr_NewExceptionWithDoc(full.c_str(), doc, base, nullptr);
    if (!type)
        throw py::error_already_set();
    m.add_object(name, py::handle(type));
    return type;
}

[[noreturn]] void RaiseInstance(PyObject* type, const py::object& instance)
{
    PyErr_SetObject(type, instance.ptr());
    throw py::error_already_set();
}

} // namespace

void BindErrors(py::module_& m)
{
    g_portError = NewException(m, "PortError",
        "The serial port cannot be opened, or the module went away while it was open\n"
        "(unplugged). An OSError: errno and filename are set when the system gave a reason.",
        PyExc_OSError);
    g_noReply = NewException(m, "NoReply",
        "The module did not answer a request within the board's time limit (1.2 s unless\n"
        "given; \"The board does not respond!\").\n"
        "A TimeoutError; its attribute parameter is the module parameter number the\n"
        "request was about, or None for a motion or driver command.",
        PyExc_TimeoutError);
    g_stalled = NewException(m, "Stalled",
        "The motor stalled: the loadWatch flag fired while it moved with stop on stall on,\n"
        "and the module stopped it (board.wait_stopped()). Its attribute status is the\n"
        "qrxm.Status read last.",
        PyExc_Exception);
}

void RaisePortError(const std::string& message, std::optional<int> osError, const QString& path)
{
    py::gil_scoped_acquire gil;
    py::object type = py::reinterpret_borrow<py::object>(g_portError);
    // OSError(errno, strerror, filename) fills the attributes and the text.
    py::object instance = osError ? (path.isEmpty() ? type(*osError, message)
                                                    : type(*osError, message, PathToPython(path)))
                                  : type(message);
    RaiseInstance(g_portError, instance);
}

void RaiseNoReply(const std::string& message, std::optional<int> parameter)
{
    py::gil_scoped_acquire gil;
    py::object type = py::reinterpret_borrow<py::object>(g_noReply);
    py::object instance = type(message);
    // The attribute is None rather than absent when no number is given, so scripts can read
    // parameter on every NoReply.
    instance.attr("parameter") = parameter ? py::object(py::int_(*parameter)) : py::object(py::none());
    RaiseInstance(g_noReply, instance);
}

void RaiseStalled(const std::string& message, const py::object& status)
{
    py::gil_scoped_acquire gil;
    py::object type = py::reinterpret_borrow<py::object>(g_stalled);
    py::object instance = type(message);
    instance.attr("status") = status;
    RaiseInstance(g_stalled, instance);
}

} // namespace qrxm_py
