// The Python module qrxm: the evaluation module from a script, without a window.

#include <pybind11/pybind11.h>

#include "python/Bindings.h"
#include "python/Errors.h"

namespace py = pybind11;

PYBIND11_MODULE(qrxm, m)
{
    m.doc() = R"(Drive the QRX953 driver chip on its QRXM-DB-718 evaluation module from Python.

    import qrxm
    with qrxm.Board("/dev/ttyACM0") as board:
        board.set("CHOPCONF", TOff=5)
        print(board.status())

Board talks to a module, Config reads, writes and exports .953 files,
current() and speed() are the tool's calculators, and Simulator runs a
simulated module in the process. Errors: PortError (an OSError), NoReply (a
TimeoutError) and ValueError for a request that cannot be sent.)";
    m.attr("__version__") = QRXM_VERSION;
    // Errors are bound first, because the Raise functions need the type pointers BindErrors sets.
    qrxm_py::BindErrors(m);
    // BindStatus stores the namedtuple type that MakeStatus calls, so it must run before any
    // status is built.
    qrxm_py::BindStatus(m);
    qrxm_py::BindConfig(m);
    qrxm_py::BindCalculators(m);
    qrxm_py::BindSimulator(m);
    qrxm_py::BindBoard(m);
}
