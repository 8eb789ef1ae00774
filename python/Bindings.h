#pragma once

// The parts of the module, each bound in its own file, and the conversions
// they share.

#include <pybind11/pybind11.h>

#include <QString>

#include <memory>

struct StatusReading;
class TConfig;

namespace qrxm_py {

void BindCalculators(pybind11::module_& m);
void BindConfig(pybind11::module_& m);
void BindSimulator(pybind11::module_& m);
void BindStatus(pybind11::module_& m);
void BindBoard(pybind11::module_& m);

// A str, bytes or os.PathLike, as the file system spells it.
QString PathArgument(const pybind11::handle& path);

inline pybind11::str ToPython(const QString& s)
{
    const QByteArray utf8 = s.toUtf8();
    return pybind11::str(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// A qrxm.Status of one status cycle.
pybind11::object MakeStatus(const StatusReading& reading);

// qrxm.Config around a configuration, and the configuration inside one.
pybind11::object WrapConfig(std::shared_ptr<TConfig> config);
const TConfig& ConfigOf(const pybind11::handle& config);

} // namespace qrxm_py
