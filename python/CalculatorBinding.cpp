// qrxm.current and qrxm.speed: the calculators of the LWCSCONF and Step/Dir pages.

#include "python/Bindings.h"

#include <cmath>
#include <limits>
#include <utility>

#include "config/FieldTable.h"
#include "motion/Calculators.h"
#include "motion/NumberFormat.h"

namespace py = pybind11;

namespace qrxm_py {

namespace {

// The number as its result box shows it: rounded the same way, so a script
// and the window agree to the last digit.
double AsShown(double value)
{
    // FormatCalcValue gives the text a result box shows, and parsing that text back gives a double
    // that carries only the shown digits.
    return FormatCalcValue(value).toDouble();
}

std::pair<double, double> Current(int cs, bool vsense, double rsense)
{
    const FieldDef& csField = Field(FieldId::CS);
    // The bounds come from the CS entry of the field table, so this check follows that table.
    if (cs < csField.minimum || cs > csField.maximum)
        throw py::value_error("cs must be from 0 to 31, not " + std::to_string(cs));
    // The negated comparison also refuses NaN, because every comparison with NaN is false;
    // isfinite then refuses infinity.
    if (!(rsense > 0.0) || !std::isfinite(rsense))
        throw py::value_error("rsense must be a positive number of ohms");
    // vsense goes on as the field value 0 or 1, and cs is non-negative by now, so the unsigned
    // cast keeps its value.
    const CurrentResult r = CalcCurrent(SenseVoltage(vsense ? 1 : 0), static_cast<uint32_t>(cs), rsense);
    return {AsShown(r.rms), AsShown(r.peak)};
}

std::pair<double, double> Speed(long long velocity, int mres, long long fullsteps, bool dedge)
{
    // velocity is taken as long long so that a Python int beyond 32 bits still reaches this check
    // and gets a ValueError that names it, before the narrowing cast below.
    if (velocity < std::numeric_limits<int32_t>::min() || velocity > std::numeric_limits<int32_t>::max())
        throw py::value_error("velocity must fit 32 bits, not " + std::to_string(velocity));
    const FieldDef& mresField = Field(FieldId::MRes);
    // mres is the list's item index, bounded by the MRes table entry, and MotorMicroStepsForIndex
    // turns it into the micro step count that CalcSpeed takes.
    if (mres < mresField.minimum || mres > mresField.maximum)
        throw py::value_error("mres must be from 0 (Fullstep) to 8 (256), not " + std::to_string(mres));
    // Zero and negative counts are refused, and the upper bound keeps the int cast exact.
    if (fullsteps <= 0 || fullsteps > std::numeric_limits<int>::max())
        throw py::value_error("fullsteps must be a positive number of full steps, not " + std::to_string(fullsteps));
    const SpeedResult r = CalcSpeed(static_cast<int32_t>(velocity), MotorMicroStepsForIndex(mres), dedge,
                                    static_cast<int>(fullsteps));
    return {AsShown(r.rpm), AsShown(r.rps)};
}

} // namespace

// The keyword names given to py::arg are the ones scripts use, as in the docstring examples.
void BindCalculators(py::module_& m)
{
    m.def("current", &Current, py::arg("cs"), py::arg("vsense"), py::arg("rsense"),
          R"(The coil current (rms, peak) in amperes, as the current calculator shows it.

cs: the current scale CS, 0 to 31. vsense: the VSENSE field, False (0) for
300mV, True (1) for 160mV. rsense: the sense resistor in ohms, above 0.
Both values are rounded as the calculator's boxes show them:

    >>> qrxm.current(cs=31, vsense=False, rsense=0.15)
    (1.37, 1.938))");
    m.def("speed", &Speed, py::arg("velocity"), py::arg("mres"), py::arg("fullsteps"), py::arg("dedge"),
          R"(The motor speed (rpm, rps), as the velocity calculator shows it.

velocity: micro steps per second (pps). mres: the MStepRes field, the
micro step resolution's item index, 0 (Fullstep) to 8 (256). fullsteps:
the motor's full steps per revolution. dedge: double-edge step pulses.
Both values are rounded as the calculator's boxes show them:

    >>> qrxm.speed(velocity=2000, mres=4, fullsteps=200, dedge=False)
    (37.5, 0.625))");
}

} // namespace qrxm_py
