// qrxm.Board: the board layer driven from Python.

#include "python/Bindings.h"

#include <pybind11/stl.h>

#include <QMap>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "board/Board.h"
#include "board/Sweep.h"
#include "config/FieldNames.h"
#include "link/ModuleParameters.h"
#include "link/serial/async32.h"
#include "python/Errors.h"

namespace py = pybind11;

namespace qrxm_py {

namespace {

std::string RequestName(std::uint8_t command, std::uint8_t type)
{
    switch (command) {
    case kCmdGetParameter: return "get parameter " + std::to_string(type);
    case kCmdSetParameter: return "set parameter " + std::to_string(type);
    case kCmdRotate: return "rotate";
    case kCmdStop: return "stop";
    case kCmdMove: return "move";
    case kCmdDriverStage: return "driver stage";
    default: return "command " + std::to_string(command);
    }
}

std::int32_t Checked(long long value, long long lo, long long hi, const char* name)
{
    if (value < lo || value > hi)
        throw py::value_error(std::string(name) + " must be from " + std::to_string(lo) + " to " + std::to_string(hi)
                              + ", not " + std::to_string(value));
    return static_cast<std::int32_t>(value);
}

constexpr long long kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr long long kInt32Max = std::numeric_limits<std::int32_t>::max();

// The ranges of the Step/Dir page's boxes.
std::int32_t Velocity(long long v) { return Checked(v, kVelocityMin, kVelocityMax, "velocity"); }
std::int32_t Acceleration(long long v) { return Checked(v, kAccelerationMin, kAccelerationMax, "acceleration"); }
std::int32_t StopOnStall(long long v) { return Checked(v, 0, kInt32Max, "stop_on_stall"); }
std::int32_t Position(long long v, const char* name) { return Checked(v, kInt32Min, kInt32Max, name); }

unsigned long g_mainThread = 0;

// A descriptor that turns readable when a signal comes, for the waits of the
// main thread (the only one Python runs signal handlers on): the pipe Python's
// own handler writes to (signal.set_wakeup_fd), ours unless the program has
// set one. A signal that comes just before a wait starts sleeping is then
// still seen at once. -1 on other threads. Called with the GIL held.
int g_ownWakeHandle = -1;
int SignalWakeHandle()
{
    static int handle = -2;
    if (PyThread_get_thread_ident() != g_mainThread)
        return -1;
    if (handle != -2)
        return handle;
    handle = -1;
    try {
        const py::object setWakeup = py::module_::import("signal").attr("set_wakeup_fd");
        const int current = setWakeup(-1).cast<int>();
        if (current != -1) {
            setWakeup(current, py::arg("warn_on_full_buffer") = false);
            return handle = current;
        }
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
            return handle;
        setWakeup(fds[1], py::arg("warn_on_full_buffer") = false);
        g_ownWakeHandle = handle = fds[0];
    } catch (const py::error_already_set&) {
        // No signal module or no wake-up descriptor: a signal still
        // interrupts the wait's poll().
    }
    return handle;
}

void DrainOwnWakeHandle()
{
    if (g_ownWakeHandle < 0)
        return;
    char bytes[64];
    while (::read(g_ownWakeHandle, bytes, sizeof bytes) > 0) {
    }
}

class TPyBoard
{
public:
    explicit TPyBoard(const std::filesystem::path& path)
    {
        // The direct exchange: the calling thread waits on the port itself,
        // so a board needs no event loop and serves any thread.
        board_ = std::make_unique<TBoard>(TExchangePath::Direct);
        const QString device = PathArgument(path);
        int error = 0;
        board_->Comm().OnOpen = [&error](TCustomComm32*, std::int32_t, std::int32_t code) { error = code; };
        bool opened = false;
        {
            py::gil_scoped_release unlocked;
            opened = board_->Open(device);
        }
        board_->Comm().OnOpen = nullptr;
        if (!opened) {
            const std::string text = "Could not open port!";
            if (error != 0)
                RaisePortError(text + " " + std::strerror(error), error, device);
            RaisePortError(text + " " + device.toStdString());
        }
    }

    ~TPyBoard()
    {
        // The interrupt check points at this object.
        if (board_)
            board_->SetInterruptCheck(nullptr);
    }

    void Close()
    {
        if (closed_)
            return;
        closed_ = true;
        if (owner_.load() == std::this_thread::get_id()) {
            // A signal handler that runs while this thread's call waits: the
            // wait ends now, and the call closes the port on its way out.
            closeWhenIdle_ = true;
            board_->CancelWait();
            return;
        }
        // A call waiting on another thread ends now; then the port closes.
        board_->CancelWait();
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> lock(calls_);
        board_->Close();
    }

    // Runs `step` (a way out: it raises nothing) in the board's turn. From a
    // signal handler while this thread's call waits, the wait ends now and
    // the step runs as the call leaves.
    void Quietly(std::function<void()> step)
    {
        if (owner_.load() == std::this_thread::get_id()) {
            onIdle_.push_back(std::move(step));
            board_->CancelWait();
            return;
        }
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> lock(calls_);
        step();
    }

    bool Closed() const { return closed_; }
    TBoard& Board() { return *board_; }
    py::str Path() const { return PathToPython(board_->PortPath()); }

    // Runs a board call with the GIL released, so other threads go on while
    // it waits, and turns its failure into the module's exceptions. Calls
    // from several threads run one after the other.
    template <typename Call>
    auto Run(Call&& call) -> decltype(call(std::declval<TBoard&>()))
    {
        if (closed_)
            throw py::value_error("I/O operation on a closed board");
        if (owner_.load() == std::this_thread::get_id())
            throw std::runtime_error("a board call was made while another call on the same board waits "
                                     "(from a signal handler?)");
        using Result = decltype(call(std::declval<TBoard&>()));
        std::exception_ptr failure;
        std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> result;
        const int wakeHandle = SignalWakeHandle();
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> lock(calls_);
            owner_ = std::this_thread::get_id();
            if (wakeHandle != wakeHandle_) {
                board_->SetInterruptCheck([this] { return CheckSignals(); }, wakeHandle);
                wakeHandle_ = wakeHandle;
            }
            try {
                if constexpr (std::is_void_v<Result>) {
                    call(*board_);
                    result.emplace(true);
                } else {
                    result.emplace(call(*board_));
                }
            } catch (...) {
                failure = std::current_exception();
            }
            owner_ = std::thread::id();
            for (std::function<void()>& step : std::exchange(onIdle_, {}))
                step();
            if (closeWhenIdle_) {
                closeWhenIdle_ = false;
                board_->Close();
            }
        }
        RaiseAfterCall(failure);
        if constexpr (!std::is_void_v<Result>)
            return std::move(*result);
    }

private:
    // Called with the GIL released when a signal has interrupted the wait.
    bool CheckSignals()
    {
        py::gil_scoped_acquire gil;
        // Emptied first: a signal from now on leaves a byte for the next look.
        DrainOwnWakeHandle();
        if (PyErr_CheckSignals() == 0)
            return false;
        // Ctrl+C's KeyboardInterrupt, or whatever a signal handler raised:
        // kept until the wait has ended and the GIL is ours again.
        interrupt_ = std::make_unique<py::error_already_set>();
        return true;
    }

    void RaiseAfterCall(const std::exception_ptr& failure)
    {
        // Ctrl+C comes first, also when the reply it raced with came in:
        // the user asked to stop.
        if (interrupt_) {
            const py::error_already_set error = *interrupt_;
            interrupt_.reset();
            throw error;
        }
        if (!failure)
            return;
        try {
            std::rethrow_exception(failure);
        } catch (const EPortLost& e) {
            RaisePortError("The module's port is gone (unplugged?)", ENODEV, e.PortPath());
        } catch (const EBoardNotResponding& e) {
            const bool parameter = e.Command() == kCmdGetParameter || e.Command() == kCmdSetParameter;
            RaiseNoReply(std::string(e.what()) + " (" + RequestName(e.Command(), e.Type()) + ")",
                         parameter ? std::optional<int>(e.Type()) : std::nullopt);
        } catch (const EExchangeCancelled&) {
            RaisePortError("The port was closed while a request waited for its reply.");
        } catch (const ENotOpen&) {
            throw py::value_error("I/O operation on a closed board");
        } catch (const std::invalid_argument& e) {
            throw py::value_error(e.what());
        }
    }

    std::unique_ptr<TBoard> board_;
    std::unique_ptr<py::error_already_set> interrupt_;
    std::mutex calls_;                    // one call at a time
    std::atomic<std::thread::id> owner_;  // the thread whose call runs
    int wakeHandle_ = -3;                 // the interrupt handle the board has, none yet
    bool closed_ = false;                 // read and written under the GIL
    bool closeWhenIdle_ = false;
    std::vector<std::function<void()>> onIdle_;  // ways out asked for during a call
};

QString GroupArgument(const std::string& group)
{
    return QString::fromStdString(group);
}

py::dict FieldsInOrder(const QString& group, const QMap<QString, int>& values)
{
    py::dict out;
    if (const auto g = GroupFromName(group)) {
        for (FieldId id : GroupFields(*g)) {
            const QString key = FieldKey(id);
            if (values.contains(key))
                out[ToPython(key)] = values.value(key);
        }
    }
    return out;
}

QMap<QString, int> FieldArguments(const py::kwargs& fields)
{
    QMap<QString, int> out;
    for (auto item : fields) {
        const std::string key = item.first.cast<std::string>();
        if (!py::isinstance<py::int_>(item.second))
            throw py::type_error(key + " must be an int, not "
                                 + py::repr(py::type::of(item.second)).cast<std::string>());
        const long long value = item.second.cast<long long>();
        out.insert(QString::fromStdString(key), Checked(value, kInt32Min, kInt32Max, key.c_str()));
    }
    return out;
}

// Move (abs) and Move (rel): the same settings, another target.
auto MoveCall(void (TBoard::*move)(const TMotionSource&), const char* target)
{
    return [move, target](TPyBoard& b, long long to, long long velocity, long long acceleration,
                          long long stopOnStall) {
        const TMotionValues v(Acceleration(acceleration), Velocity(velocity), Position(to, target),
                              StopOnStall(stopOnStall));
        b.Run([&](TBoard& board) { (board.*move)(v); });
    };
}

py::object g_sweepRowType;

py::object MakeSweepRow(const TSweepRow& r)
{
    return g_sweepRowType(r.velocity, r.lwMin, r.lwMean, r.lwMax, r.lwStd, r.atMean, r.flag);
}

// board.sweep(...): one row per velocity as measured. The motor is stopped
// when the loop ends, is broken off (the iterator goes away), raises, or
// close() is called.
class TPySweep
{
public:
    TPySweep(py::object owner, TPyBoard& board, const TSweepPlan& plan)
        : owner_(std::move(owner)), board_(board)
    {
        board_.Run([&](TBoard& b) { run_ = std::make_unique<TSweepRun>(b, plan); });
    }

    ~TPySweep() { Close(); }

    py::object Next()
    {
        if (!run_)
            throw py::stop_iteration();
        TSweepRow row;
        bool more = false;
        TSweepRun* run = run_.get();
        try {
            more = board_.Run([&](TBoard&) { return run->Next(row); });
        } catch (...) {
            // Closed from a signal handler meanwhile: the loop just ends.
            if (!run_)
                throw py::stop_iteration();
            run_.reset();  // stopped already
            throw;
        }
        if (!run_)
            throw py::stop_iteration();
        if (!more) {
            run_.reset();
            throw py::stop_iteration();
        }
        return MakeSweepRow(row);
    }

    void Close()
    {
        if (!run_)
            return;
        // Sends the Stop frames if the motor may turn.
        std::shared_ptr<TSweepRun> run(std::move(run_));
        board_.Quietly([run = std::move(run)]() mutable { run.reset(); });
    }

    int Done() const { return run_ ? run_->Done() : -1; }

private:
    py::object owner_;  // keeps the board alive
    TPyBoard& board_;
    std::unique_ptr<TSweepRun> run_;
};

std::uint8_t ParameterNumber(long long number)
{
    return static_cast<std::uint8_t>(Checked(number, 0, 255, "number"));
}

} // namespace

void BindBoard(py::module_& m)
{
    g_mainThread = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
    // The fields are the CSV columns, named where the rows are written.
    py::list columns;
    for (const QString& column : SweepCsvHeader().split(u','))
        columns.append(column.toStdString());
    g_sweepRowType = py::module_::import("collections").attr("namedtuple")("SweepRow", py::tuple(columns));
    g_sweepRowType.attr("__module__") = "qrxm";
    g_sweepRowType.attr("__doc__") = R"(What a sweep measured at one velocity; the columns of sweep --csv.

velocity (pps), lw_min, lw_mean, lw_max, lw_std (loadWatch over the samples,
the deviation of the population), at_mean (ampTrim's mean), flag (True when
the loadWatch flag was set in any sample).)";
    m.attr("SweepRow") = g_sweepRowType;
    py::class_<TPySweep>(m, "Sweep", R"(The rows of board.sweep(), measured one by one as the loop asks.

Leaving the loop, an exception in it, close() or the end of a with block
stop the motor with the Stop button's frames.)")
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &TPySweep::Next)
        .def("close", &TPySweep::Close, "Stops the motor if the sweep may have left it turning; no more rows.")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](TPySweep& s, const py::args&) { s.Close(); });

    py::class_<TPyBoard>(m, "Board", R"(An open connection to a QRXM-DB-718 evaluation module.

    with qrxm.Board("/dev/ttyACM0") as board:
        board.set("CHOPCONF", TOff=5, HStr=3)
        print(board.get("CHOPCONF"), board.status())

Opening the port (115200 baud, 8N1) reads nothing yet; leaving the with block
or close() closes it. Every call sends the frames the window's button for
it sends, in the same order, and waits up to 1.2 s for each reply.

Groups are DRVCTRL, CHOPCONF, AMPTRIM, LWSCONF (or LWCSCONF, the page's
caption) and DRVCONF; fields are the keys of the .953 file (Intpol, MStepRes,
TOff, LWThreshold, CS, ...) and Tst for the test mode. A value is what the
page's field holds: a list's item index, a spin box's value, 0 or 1 for a
check box.

Errors: PortError (an OSError) when the port does not open or the module is
unplugged; NoReply (a TimeoutError) when a reply does not come; ValueError
for an unknown group or field, a value out of range or a field of the other
chopper mode, raised before any frame is sent. Ctrl+C during a wait raises
KeyboardInterrupt at once and leaves the board usable.

Threads: any thread may make and use a board. While a call waits, other
Python threads run (boards on different ports wait side by side); calls on
one board from several threads run one after the other, and close() from
another thread ends a call that waits.)")
        .def(py::init<const std::filesystem::path&>(), py::arg("path"),
             "Opens the module's serial port, e.g. \"/dev/ttyACM0\"; PortError when it cannot.")
        .def("__enter__", [](TPyBoard& b) -> TPyBoard& { return b; }, py::return_value_policy::reference)
        .def("__exit__", [](TPyBoard& b, const py::args&) { b.Close(); })
        .def("close", &TPyBoard::Close, "Closes the port. Later calls raise ValueError.")
        .def_property_readonly("closed", &TPyBoard::Closed, "True once close() has run or the with block has ended.")
        .def_property_readonly("path", &TPyBoard::Path, "The port's device path.")
        .def("__repr__",
             [](const TPyBoard& b) {
                 return "<qrxm.Board " + py::repr(b.Path()).cast<std::string>()
                        + (b.Closed() ? " closed>" : " open>");
             })
        .def("get",
             [](TPyBoard& b, const std::string& group) {
                 const QString g = GroupArgument(group);
                 return FieldsInOrder(g, b.Run([&](TBoard& board) { return board.Get(g); }));
             },
             py::arg("group"), R"(Reads a register group from the module, one exchange per field.

Returns {key: value} in the page's order. On CHOPCONF the fields of the
chopper mode read (Chm 0: HDec, HEnd, HStr; Chm 1: FDMode, SinOffset, FDTime).)")
        .def("set",
             [](TPyBoard& b, const std::string& group, const py::kwargs& fields) {
                 const QString g = GroupArgument(group);
                 const QMap<QString, int> values = FieldArguments(fields);
                 b.Run([&](TBoard& board) { board.Set(g, values); });
             },
             py::arg("group"), py::pos_only(), R"(Writes the given fields of a group: set("CHOPCONF", TOff=5, HStr=3).

One exchange per field, in the group's exchange order. The CHOPCONF fields
that share parameters 164 to 166 are encoded for the chopper mode the board
last read or was set to (Chm); a field of the other mode is a ValueError
unless Chm comes in the same call. Everything is checked before the first
frame.)")
        .def("read_config",
             [](TPyBoard& b) {
                 auto config = std::make_shared<TConfig>(b.Run([](TBoard& board) { return board.ReadConfig(); }));
                 // A configuration is what a .953 file holds, and no file holds TST.
                 config->registers[FieldId::TestMode] = StartValues()[FieldId::TestMode];
                 return TPyConfig(config);
             },
             R"(Reads all five register groups, DRVCTRL to DRVCONF, as qrxm-db718 read does.

Returns a Config whose Special values are those of a new window.)")
        .def("apply",
             [](TPyBoard& b, const TPyConfig& config) {
                 const TConfig c = *config.config;
                 b.Run([&](TBoard& board) { board.Apply(c); });
             },
             py::arg("config"),
             "Writes the five register groups of a Config, DRVCTRL to DRVCONF, as qrxm-db718 apply does.")
        .def("status",
             [](TPyBoard& b) { return MakeStatus(b.Run([](TBoard& board) { return board.ReadStatus(); })); },
             R"(Runs one status cycle (parameters 180, 182, 206, 208, 207) and returns a qrxm.Status.)")
        .def("rotate",
             [](TPyBoard& b, long long velocity, long long acceleration, long long stopOnStall) {
                 const TMotionValues v(Acceleration(acceleration), Velocity(velocity), 0, StopOnStall(stopOnStall));
                 b.Run([&](TBoard& board) { board.Rotate(v); });
             },
             py::arg("velocity"), py::kw_only(), py::arg("acceleration"), py::arg("stop_on_stall") = 0,
             R"(Rotates at `velocity` pps (negative: backwards), as the Rotate button does.

acceleration: pps/s, 0 to 131000. stop_on_stall: the velocity in pps below
which a stall stops the motor, 0 for never.)")
        .def("stop",
             [](TPyBoard& b, long long acceleration) {
                 const TMotionValues v(Acceleration(acceleration));
                 b.Run([&](TBoard& board) { board.Stop(v); });
             },
             py::kw_only(), py::arg("acceleration") = 0,
             "Stops the motor, as the Stop button does; an acceleration of 0 stops as hard as the\n"
             "module can (65535 pps/s).")
        .def("sweep",
             [](py::object self, long long from, long long to, long long steps, long long acceleration,
                long long settleMs, long long samples) {
                 TSweepPlan plan;
                 plan.from = Checked(from, -kSweepVelocityLimit, kSweepVelocityLimit, "v_from");
                 plan.to = Checked(to, -kSweepVelocityLimit, kSweepVelocityLimit, "v_to");
                 plan.steps = Checked(steps, 1, kSweepStepsLimit, "steps");
                 plan.acceleration = Checked(acceleration, 1, kSweepAccelerationLimit, "acceleration");
                 plan.settleMs = Checked(settleMs, 0, kSweepSettleLimitMs, "settle_ms");
                 plan.samples = Checked(samples, 1, kSweepSamplesLimit, "samples");
                 return std::make_unique<TPySweep>(self, self.cast<TPyBoard&>(), plan);
             },
             py::arg("v_from"), py::arg("v_to"), py::arg("steps"), py::kw_only(),
             py::arg("acceleration") = TSweepPlan{}.acceleration, py::arg("settle_ms") = TSweepPlan{}.settleMs,
             py::arg("samples") = TSweepPlan{}.samples,
             R"(Measures loadWatch over velocity, to tune LWT; yields a qrxm.SweepRow per velocity.

At each of `steps` velocities from v_from to v_to (pps, evenly spaced,
-131000 to 131000) it rotates as the Rotate button does (acceleration in
pps/s, stop on stall 0), waits settle_ms, reads loadWatch, ampTrim and the
flags `samples` times and yields the row as soon as it is measured:

    for row in board.sweep(1000, 40000, 20, samples=10):
        print(row.velocity, row.lw_mean, row.flag)

The motor is stopped with the Stop button's frames when the loop ends, is
broken off, raises (Ctrl+C's KeyboardInterrupt included) or the sweep is
closed; keep a sweep in a variable only inside `with`, or close() it. Errors
as for the other calls; a module that is gone cannot be stopped.)")
        .def("move_to", MoveCall(&TBoard::MoveTo, "position"), py::arg("position"), py::kw_only(), py::arg("velocity"),
             py::arg("acceleration"), py::arg("stop_on_stall") = 0,
             "Moves to an absolute position in micro steps, as Move (abs) does.")
        .def("move_by", MoveCall(&TBoard::MoveBy, "distance"), py::arg("distance"), py::kw_only(), py::arg("velocity"),
             py::arg("acceleration"), py::arg("stop_on_stall") = 0,
             "Moves by a distance in micro steps, as Move (rel) does.")
        .def("driver",
             [](TPyBoard& b, bool on) { b.Run([&](TBoard& board) { board.Driver(on); }); },
             py::arg("on"), "Switches the driver stage on or off, as Enable and Disable do.")
        .def("get_parameter",
             [](TPyBoard& b, long long number) {
                 const std::uint8_t n = ParameterNumber(number);
                 return b.Run([&](TBoard& board) { return board.GetParameter(n); });
             },
             py::arg("number"), "Reads one module parameter of motor 0 (0 to 255).")
        .def("set_parameter",
             [](TPyBoard& b, long long number, long long value) {
                 const std::uint8_t n = ParameterNumber(number);
                 const std::int32_t v = Position(value, "value");
                 b.Run([&](TBoard& board) { board.SetParameter(n, v); });
             },
             py::arg("number"), py::arg("value"), "Writes one module parameter of motor 0, a signed 32-bit value.");
}

} // namespace qrxm_py
