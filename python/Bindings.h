#pragma once

// The parts of the module, each bound in its own file, and the conversions
// they share.

#include <pybind11/pybind11.h>
#include <pybind11/stl/filesystem.h>

#include <QString>

#include <filesystem>
#include <memory>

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
struct type_caster<qrxm_py::TStatusResult> {
    PYBIND11_TYPE_CASTER(qrxm_py::TStatusResult, const_name("qrxm.Status"));
    bool load(handle, bool) { return false; }
    static handle cast(const qrxm_py::TStatusResult& src, return_value_policy, handle)
    {
        return src.status.inc_ref();
    }
};
} // namespace pybind11::detail
