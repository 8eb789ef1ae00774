#pragma once

// The parts of the module, each bound in its own file, and the conversions
// they share.

#include <pybind11/pybind11.h>
#include <pybind11/stl/filesystem.h>

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

struct StatusReading;
class TConfig;

namespace qrxm_py {

void BindCalculators(pybind11::module_& m);
void BindConfig(pybind11::module_& m);
void BindSimulator(pybind11::module_& m);
void BindStatus(pybind11::module_& m);
void BindBoard(pybind11::module_& m);

// A str, bytes or os.PathLike argument, as the file system spells it, and
// such a path back as Python spells it (os.fsdecode).
QString PathArgument(const std::filesystem::path& path);
pybind11::str PathToPython(const QString& path);

// An int argument as Python passes one: an int or any object with
// __index__ (NumPy's integers). Anything else, a float or a str, is a
// TypeError naming `what`; a value outside lo..hi a ValueError naming the
// range.
pybind11::int_ IntArgument(pybind11::handle value, const std::string& what);
long long IntArgument(pybind11::handle value, const std::string& what, long long lo, long long hi);

// A str as UTF-8; nothing for one that cannot be encoded (a lone
// surrogate) or for an object that is no str.
std::optional<std::string> Utf8(pybind11::handle text);

// A parameter taken as any object, converted by IntArgument in the call so
// that its errors name the parameter; shown as SupportsIndex.
struct TIntArg {
    pybind11::object value;
    long long In(const char* what, long long lo, long long hi) const { return IntArgument(value, what, lo, hi); }
};

inline pybind11::str ToPython(const QString& s)
{
    const QByteArray utf8 = s.toUtf8();
    return pybind11::str(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// qrxm.Config: a configuration, shared with the sections taken from it.
struct TPyConfig {
    TPyConfig();
    explicit TPyConfig(std::shared_ptr<TConfig> c);
    std::shared_ptr<TConfig> config;
};

// A qrxm.Status of one status cycle; its own type only so that signatures
// name it.
struct TStatusResult {
    pybind11::object status;
};
TStatusResult MakeStatus(const StatusReading& reading);

} // namespace qrxm_py

namespace pybind11::detail {
template <>
struct type_caster<qrxm_py::TIntArg> {
    PYBIND11_TYPE_CASTER(qrxm_py::TIntArg, const_name("typing.SupportsIndex"));
    bool load(handle src, bool)
    {
        value.value = reinterpret_borrow<object>(src);
        return true;
    }
    static handle cast(const qrxm_py::TIntArg& src, return_value_policy, handle) { return src.value.inc_ref(); }
};

template <>
struct type_caster<qrxm_py::TStatusResult> {
    PYBIND11_TYPE_CASTER(qrxm_py::TStatusResult, const_name("qrxm.Status"));
    bool load(handle, bool) { return false; }
    static handle cast(const qrxm_py::TStatusResult& src, return_value_policy, handle)
    {
        return src.status.inc_ref();
    }
};
} // namespace pybind11::detail
