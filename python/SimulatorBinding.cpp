// qrxm.Simulator: the simulated module (as qrxm-sim runs it) inside the process.

#include "python/Bindings.h"

#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <string>

#include "python/Errors.h"
#include "sim/SimModule.h"

namespace py = pybind11;

namespace qrxm_py {

namespace {

// Owns the simulated module for one Python Simulator object. sim_ becomes null on Close, and every
// other member goes through Sim(), which then raises ValueError, so a closed simulator cannot be
// used again.
class TPySimulator
{
public:
    // Wire timing, load and seed are set before Start; a start failure surfaces as qrxm.PortError
    // carrying the simulator's own message.
    TPySimulator(bool wire, double load, std::optional<long long> seed)
        : sim_(std::make_shared<TSimModule>())
    {
        sim_->SetWireTiming(wire);
        sim_->SetLoad(CheckedLoad(load));
        if (seed) {
            // The seed must fit in uint32_t: -1 or 4294967296 raise ValueError instead of
            // wrapping.
            if (*seed < 0 || *seed > 0xFFFFFFFFLL)
                throw py::value_error("seed must be from 0 to 4294967295, not " + std::to_string(*seed));
            sim_->SetSeed(static_cast<uint32_t>(*seed));
        }
        QString error;
        if (!sim_->Start(&error))
            RaisePortError("The simulated module could not start: " + error.toStdString());
    }

    void Close()
    {
        // Moving out of sim_ marks the simulator closed before the GIL is released, so another
        // thread already sees it as closed. The TSimModule is destroyed here only if no wait still
        // holds a copy.
        std::shared_ptr<TSimModule> sim = std::move(sim_);
        py::gil_scoped_release unlocked;  // the worker may be sleeping out a reply
        sim.reset();
    }

    // Shared, so that a wait outside the GIL outlives a close on another thread.
    std::shared_ptr<TSimModule> Sim()
    {
        // Every use after close goes through here and raises ValueError, including path, frames
        // and load.
        if (!sim_)
            throw py::value_error("the simulator is closed");
        return sim_;
    }

    bool Closed() const { return !sim_; }

    bool Silent() const { return silent_; }
    // The module is told first, so silent_ changes only if that call does not throw. Reading
    // silent needs no live module, so it still works after close.
    void SetSilent(bool on)
    {
        Sim()->SetSilent(on);
        silent_ = on;
    }

    double Load() { return Sim()->Load(); }
    // Setting load goes through the same check as the constructor, so the value stays within 0 to
    // 1000 throughout.
    void SetLoad(double load) { Sim()->SetLoad(CheckedLoad(load)); }

    void Unplug()
    {
        // The local copy keeps the module alive while ClosePeer runs without the GIL.
        const std::shared_ptr<TSimModule> sim = Sim();
        py::gil_scoped_release unlocked;
        sim->ClosePeer();
    }

private:
    static double CheckedLoad(double load)
    {
        // The negated test also rejects NaN, which fails both comparisons; values such as 1000.5
        // or -0.1 raise ValueError.
        if (!(load >= 0.0 && load <= kMaxLoad))
            throw py::value_error("load must be from 0 to 1000 (percent), not " + py::repr(py::float_(load)).cast<std::string>());
        return load;
    }

    std::shared_ptr<TSimModule> sim_;
    bool silent_ = false;
};

// Checks a Python int as one byte of a frame. Values 0 to 255 pass; anything else raises
// ValueError naming the argument, e.g. "number must be from 0 to 255, not 300".
uint8_t Byte(long long value, const char* what)
{
    if (value < 0 || value > 255)
        throw py::value_error(std::string(what) + " must be from 0 to 255, not " + std::to_string(value));
    return static_cast<uint8_t>(value);
}

} // namespace

void BindSimulator(py::module_& m)
{
    py::class_<TPySimulator>(m, "Simulator", R"(A simulated QRXM-DB-718 module behind a pseudo-terminal, in this process.

It answers the module's frames as qrxm-sim does: a parameter store, a step
generator and plausible status values. Open a Board on its path:

    with qrxm.Simulator() as sim, qrxm.Board(sim.path) as board:
        print(board.status())

It answers at once; wire=True makes it take the time a real module's
115200-baud line takes. Its motor turns against a mechanical load (load=N,
in percent of the torque full current holds at standstill; 0 unless given,
changeable later through `load`): loadWatch rises with velocity, falls with
the load, shifts with LWT, jitters less with SFILT, and reads 0 with the
flag set once the load is more than the current holds, as the manual page
qrxm-sim(1) sets out. seed=N repeats the same readings for the same requests. The other methods let tests of your own scripts look
at the frames it received and hold a reply back. Leaving the with block (or
close()) stops it; a Board still open on it then gets PortError.)")
        .def(py::init<bool, double, std::optional<long long>>(), py::arg("wire") = false, py::arg("load") = 0.0,
             py::arg("seed") = py::none(),
             "Starts the simulated module; wire=True makes it keep a real module's 115200-baud pace, load=N\n"
             "sets its motor's load (percent, 0 to 1000) and seed=N the seed of the loadWatch jitter.")
        .def("__enter__", [](TPySimulator& s) -> TPySimulator& { return s; }, py::return_value_policy::reference)
        .def("__exit__", [](TPySimulator& s, const py::args&) { s.Close(); })
        .def("close", &TPySimulator::Close, "Stops the simulator and removes its terminal.")
        .def_property_readonly("closed", &TPySimulator::Closed,
                               "True once close() has run or the with block has ended.")
        .def_property_readonly("path", [](TPySimulator& s) { return PathToPython(s.Sim()->DevicePath()); },
                               "The device path of its pseudo-terminal, e.g. \"/dev/pts/3\".")
        .def("frames",
             [](TPySimulator& s) {
                 py::list out;
                 // Each frame is copied into its own bytes object, so the returned list stays as
                 // it is after clear_frames.
                 for (const ModuleCommand& f : s.Sim()->Frames())
                     out.append(py::bytes(reinterpret_cast<const char*>(f.data()), f.size()));
                 return out;
             },
             "Every 9-byte frame received so far, oldest first.")
        .def("clear_frames", [](TPySimulator& s) { s.Sim()->ClearFrames(); }, "Forgets the frames received.")
        .def("parameter", [](TPySimulator& s, long long number) { return s.Sim()->Parameter(Byte(number, "number")); },
             py::arg("number"), "The value the module holds for a parameter (status values as they are now).")
        .def("set_parameter",
             [](TPySimulator& s, long long number, int32_t value) { s.Sim()->SetParameter(Byte(number, "number"), value); },
             py::arg("number"), py::arg("value"), "Sets a stored parameter, as if a frame had set it.")
        .def("pin_status",
             [](TPySimulator& s, long long number, int32_t value) { s.Sim()->OverrideStatus(Byte(number, "number"), value); },
             py::arg("number"), py::arg("value"),
             "Makes a status parameter (180, 182, 206, 207, 208) answer this value until unpin_status().")
        .def("unpin_status", [](TPySimulator& s) { s.Sim()->ClearOverrides(); },
             "Lets every pinned status parameter follow the module again.")
        .def("hold_reply",
             [](TPySimulator& s, long long command, long long type) {
                 // Both bytes are checked before the module is asked, so an out-of-range type
                 // leaves no reply held.
                 s.Sim()->HoldReplyTo(Byte(command, "command"), Byte(type, "type"));
             },
             py::arg("command"), py::arg("type"),
             "Holds back the reply to the next frame with this command and type byte\n"
             "(e.g. 6, 206: get parameter 206) until release_reply().")
        .def("wait_reply_held",
             [](TPySimulator& s, double timeout) {
                 // As in Unplug, the shared copy lets the wait outlive a close() made from another
                 // thread while the GIL is released.
                 const std::shared_ptr<TSimModule> sim = s.Sim();
                 py::gil_scoped_release unlocked;
                 // The timeout is truncated to whole milliseconds: 0.0015 s waits 1 ms, and the
                 // default 5.0 gives 5000.
                 return sim->WaitReplyHeld(static_cast<int>(timeout * 1000));
             },
             py::arg("timeout") = 5.0, "Waits until a held frame has come in; False after `timeout` seconds.")
        .def("release_reply", [](TPySimulator& s) { s.Sim()->ReleaseReply(); }, "Sends the reply held back.")
        .def_property("load", &TPySimulator::Load, &TPySimulator::SetLoad,
                      "The motor's mechanical load in percent (0 to 1000) of the torque full current holds at\n"
                      "standstill; loadWatch reads 0 with its flag set while it exceeds what the current holds.")
        .def_property("silent", &TPySimulator::Silent, &TPySimulator::SetSilent,
                      "When True, frames are read and never answered, as by a module that hangs.")
        .def("unplug", &TPySimulator::Unplug,
             "Closes the module's end of the line at once, as pulling the USB cable does.");
}

} // namespace qrxm_py
