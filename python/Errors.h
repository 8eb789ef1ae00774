#pragma once

// The module's exceptions and the way failures of the layers below become
// them.

#include <pybind11/pybind11.h>

#include <QString>

#include <optional>
#include <string>

namespace qrxm_py {

void BindErrors(pybind11::module_& m);

// Raise qrxm.PortError (an OSError) or qrxm.NoReply (a TimeoutError). The
// caller holds the GIL; both throw pybind11::error_already_set.
[[noreturn]] void RaisePortError(const std::string& message, std::optional<int> osError = std::nullopt,
                                 const QString& path = {});
[[noreturn]] void RaiseNoReply(const std::string& message, std::optional<int> parameter);
// qrxm.Stalled, carrying the last status read.
[[noreturn]] void RaiseStalled(const std::string& message, const pybind11::object& status);

} // namespace qrxm_py
