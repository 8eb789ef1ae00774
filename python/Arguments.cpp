// The conversions of arguments that every part of the module shares.

#include "python/Bindings.h"

namespace py = pybind11;

namespace qrxm_py {

py::int_ IntArgument(py::handle value, const std::string& what)
{
    // A bool is an int to Python, and so a valid 0 or 1.
    if (PyFloat_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
        throw py::type_error(what + " must be an int, not " + py::repr(py::type::of(value)).cast<std::string>());
    PyObject* index = PyNumber_Index(value.ptr());
    if (!index)
        throw py::error_already_set();
    return py::reinterpret_steal<py::int_>(index);
}

long long IntArgument(py::handle value, const std::string& what, long long lo, long long hi)
{
    const py::int_ i = IntArgument(value, what);
    if (i < py::int_(lo) || i > py::int_(hi))
        throw py::value_error(what + " must be from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not "
                              + py::repr(i).cast<std::string>());
    return i.cast<long long>();
}

std::optional<std::string> Utf8(py::handle text)
{
    if (!PyUnicode_Check(text.ptr()))
        return std::nullopt;
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    if (!utf8) {
        PyErr_Clear();
        return std::nullopt;
    }
    return std::string(utf8, static_cast<std::size_t>(size));
}

} // namespace qrxm_py
