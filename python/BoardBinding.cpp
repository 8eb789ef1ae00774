// qrxm.Board: the board layer driven from Python.

#include "python/Bindings.h"
#include "python/SignalWaits.h"

#include <pybind11/stl.h>

#include <QElapsedTimer>

#include <QMap>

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
#include "link/Frame.h"
#include "board/FrameDecode.h"
#include "link/ModuleParameters.h"
#include "link/PortDiscovery.h"
#include "link/serial/async32.h"
#include "python/Errors.h"
#include "base/Messages.h"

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

std::int32_t Checked(const TIntArg& value, long long lo, long long hi, const char* name)
{
    return static_cast<std::int32_t>(value.In(name, lo, hi));
}

constexpr long long kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr long long kInt32Max = std::numeric_limits<std::int32_t>::max();

// The ranges of the Step/Dir page's boxes.
std::int32_t Velocity(const TIntArg& v) { return Checked(v, kVelocityMin, kVelocityMax, "velocity"); }
std::int32_t Acceleration(const TIntArg& v) { return Checked(v, kAccelerationMin, kAccelerationMax, "acceleration"); }
std::int32_t StopOnStall(const TIntArg& v) { return Checked(v, 0, kInt32Max, "stop_on_stall"); }
std::int32_t Position(const TIntArg& v, const char* name) { return Checked(v, kInt32Min, kInt32Max, name); }

// The reply limit a board takes, in seconds.
constexpr double kTimeoutMin = 0.1;
constexpr double kTimeoutMax = 60.0;
constexpr double kTimeoutDefault = kReplyTimeoutMs / 1000.0;

double Seconds(const py::handle& value, const char* what)
{
    if (PyBool_Check(value.ptr()) || !(PyFloat_Check(value.ptr()) || PyIndex_Check(value.ptr())))
        throw py::type_error(std::string(what) + " must be a number of seconds, not "
                             + py::repr(py::type::of(value)).cast<std::string>());
    const double seconds = PyFloat_AsDouble(value.ptr());
    if (seconds == -1.0 && PyErr_Occurred())
        throw py::error_already_set();
    return seconds;
}

// logging.getLogger("qrxm"); never destroyed, as the interpreter may be gone by then.
py::object* g_logger = nullptr;

// Asked once a call: a call pays for the frames' log only when it is wanted.
bool FrameLogWanted()
{
    constexpr int kDebug = 10;
    return g_logger->attr("isEnabledFor")(kDebug).cast<bool>();
}

std::string FrameText(const ModuleCommand& frame)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : frame) {
        if (!text.empty())
            text += ' ';
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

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
        int readEnd = -1;
        int writeEnd = -1;
        if (!MakeWakePipe(readEnd, writeEnd))
            return handle;
        setWakeup(writeEnd, py::arg("warn_on_full_buffer") = false);
        g_ownWakeHandle = handle = readEnd;
    } catch (const py::error_already_set&) {
        // No signal module or no wake-up descriptor: a signal still
        // interrupts the wait's poll().
    }
    return handle;
}

void DrainOwnWakeHandle()
{
    if (g_ownWakeHandle >= 0)
        DrainWakePipe(g_ownWakeHandle);
}

class TPyBoard
{
public:
    TPyBoard(const py::object& path, const py::object& timeout)
    {
        // os.fsencode takes str, bytes and os.PathLike alike; a NUL cannot be
        // part of a path.
        const py::bytes encoded = py::module_::import("os").attr("fsencode")(path);
        const std::string bytes = encoded;
        if (bytes.find('\0') != std::string::npos)
            throw py::value_error("the port's path holds a NUL byte: " + py::repr(path).cast<std::string>());
        const double seconds = Seconds(timeout, "timeout");
        if (!(seconds >= kTimeoutMin && seconds <= kTimeoutMax))
            throw py::value_error("timeout must be from 0.1 to 60 seconds, not " + py::repr(timeout).cast<std::string>());
        // The direct exchange: the calling thread waits on the port itself,
        // so a board needs no event loop and serves any thread.
        board_ = std::make_unique<TBoard>(TExchangePath::Direct);
        board_->Exchange().SetReplyLimitMs(static_cast<std::uint32_t>(std::lround(seconds * 1000.0)));
        const QString device = PathArgument(std::filesystem::path(bytes));
        int error = 0;
        board_->Comm().OnOpen = [&error](TCustomComm32*, std::int32_t, std::int32_t code) { error = code; };
        bool opened = false;
        {
            py::gil_scoped_release unlocked;
            opened = board_->Open(device);
        }
        board_->Comm().OnOpen = nullptr;
        if (!opened) {
            const std::string text = kCouldNotOpenPort;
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
        const bool logged = FrameLogWanted();
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> lock(calls_);
            TraceFrames(logged);
            board_->Close();
            TraceFrames(false);
        }
        LogFrames();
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
        const bool logged = FrameLogWanted();
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> lock(calls_);
            TraceFrames(logged);
            step();
            TraceFrames(false);
        }
        LogFrames();
    }

    bool Closed() { return closed_ || Unplugged(); }
    bool ClosedByCall() const { return closed_; }
    // The module's end of the line went away; the port stays open until close().
    bool Unplugged()
    {
        if (closed_)
            return false;
        if (board_->Exchange().DeviceGone())
            return true;
        // Without a call the direct path has not looked yet: look now, unless
        // a call on another thread holds the port.
        std::unique_lock<std::mutex> lock(calls_, std::try_to_lock);
        return lock.owns_lock() && board_->IsOpen() && PortHungUp(static_cast<int>(board_->Comm().Handle()));
    }
    double Timeout() const { return board_->Exchange().ReplyLimitMs() / 1000.0; }

    // What the motion calls leave the motor doing, so that a script that
    // fails does not leave it turning. Under the GIL.
    void Turning(std::int32_t acceleration, std::int32_t stopOnStall)
    {
        turning_ = true;
        acceleration_ = acceleration;
        stopOnStall_ = stopOnStall;
    }
    void Standing()
    {
        turning_ = false;
        stopOnStall_ = 0;
    }
    std::int32_t StopOnStallSet() const { return stopOnStall_; }

    // Leaving a with block through an exception: the Stop button's frames
    // for a motor a call of this board set turning, then the port closes.
    void Exit(bool failed)
    {
        if (failed && turning_ && !closed_) {
            const TMotionValues stop(acceleration_);
            Standing();
            Quietly([this, stop] { board_->StopQuietly(stop); });
        }
        Close();
    }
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
        const bool logged = FrameLogWanted();
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> lock(calls_);
            TraceFrames(logged);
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
            TraceFrames(false);
        }
        LogFrames();
        RaiseAfterCall(failure);
        if constexpr (!std::is_void_v<Result>)
            return std::move(*result);
    }

private:
    // Under calls_: the frames of the call are kept for the log, or not.
    void TraceFrames(bool on)
    {
        if (!on) {
            board_->FrameTrace = nullptr;
            return;
        }
        board_->FrameTrace = [this](const TFrameExchange& e) {
            if (!e.sent)
                return;
            traced_.emplace_back(true, e.request);
            if (ExchangeAnswered(e))
                traced_.emplace_back(false, e.reply);
        };
    }

    // With the GIL: the frames kept, in the order they went out and came in.
    void LogFrames()
    {
        if (traced_.empty())
            return;
        std::vector<std::pair<bool, ModuleCommand>> frames;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> lock(calls_);
            frames.swap(traced_);
        }
        const py::str path = Path();
        for (const auto& [sent, frame] : frames)
            g_logger->attr("debug")("%s %s %s", path, sent ? "sent" : "received", FrameText(frame));
    }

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
    std::vector<std::pair<bool, ModuleCommand>> traced_;  // under calls_: frames for the log
    bool turning_ = false;                // a rotate or move of ours may still turn the motor
    std::int32_t acceleration_ = 0;       // the last one a motion call gave
    std::int32_t stopOnStall_ = 0;        // the stop on stall it set
};

// A group's name as given; one that is no str or cannot be encoded names
// no group, which Get and Set say.
QString GroupArgument(const py::handle& group)
{
    if (!PyUnicode_Check(group.ptr()))
        throw py::type_error("group must be a str, not " + py::repr(py::type::of(group)).cast<std::string>());
    const std::optional<std::string> name = Utf8(group);
    return name ? QString::fromStdString(*name) : QString::fromStdString(py::repr(group).cast<std::string>());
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

QMap<QString, int> FieldArguments(const QString& group, const py::kwargs& fields)
{
    const std::optional<RegisterGroup> g = GroupFromName(group);
    QMap<QString, int> out;
    for (auto item : fields) {
        const std::optional<std::string> utf8 = Utf8(item.first);
        if (!utf8)
            throw py::value_error("unknown field " + py::repr(item.first).cast<std::string>() + " in "
                                  + group.toStdString());
        const QString key = QString::fromStdString(*utf8);
        const std::string where = group.toStdString() + " " + *utf8;
        const py::int_ value = IntArgument(item.second, where);
        const std::optional<FieldId> id = g ? FieldFromKey(*g, key) : std::nullopt;
        if (!id.has_value()) {
            // The board names the unknown group or field.
            out.insert(key, 0);
            continue;
        }
        const FieldId field = id.value();
        const auto [lo, hi] = FieldValueRange(field);
        if (value < py::int_(lo) || value > py::int_(hi))
            throw py::value_error(
                FieldValueOutside(field, QString::fromStdString(py::repr(value).cast<std::string>())).toStdString());
        out.insert(key, value.cast<int>());
    }
    return out;
}

// Move (abs) and Move (rel): the same settings, another target.
auto MoveCall(void (TBoard::*move)(const TMotionSource&), const char* target)
{
    return [move, target](TPyBoard& b, const TIntArg& to, const TIntArg& velocity, const TIntArg& acceleration,
                          const TIntArg& stopOnStall) {
        const TMotionValues v(Acceleration(acceleration), Velocity(velocity), Position(to, target),
                              StopOnStall(stopOnStall));
        // Set before the call: its frames may have gone out when it fails.
        b.Turning(v.acceleration, v.stopOnStall);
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

std::uint8_t ParameterNumber(const TIntArg& number)
{
    return static_cast<std::uint8_t>(Checked(number, 0, 255, "number"));
}

py::object g_replyType;

// exchange()'s command: a name (get, set, rotate, stop, move, driver) or a
// byte; its type: a byte, for get and set also a parameter's name.
std::uint8_t CommandArgument(const py::handle& command)
{
    if (PyUnicode_Check(command.ptr())) {
        const QString word = QString::fromStdString(command.cast<std::string>());
        if (const auto code = ParseCommandWord(word))
            return *code;
        throw py::value_error("command must be " + CommandChoice().toStdString() + ", not "
                              + py::repr(command).cast<std::string>());
    }
    return static_cast<std::uint8_t>(IntArgument(command, "command", 0, 255));
}

std::uint8_t TypeArgument(std::uint8_t command, const py::handle& type)
{
    if (PyUnicode_Check(type.ptr())) {
        const QString name = QString::fromStdString(type.cast<std::string>());
        if (CommandHasParameter(command)) {
            if (const auto number = ParameterFromName(name))
                return *number;
        }
        throw py::value_error("type " + py::repr(type).cast<std::string>()
                              + (CommandHasParameter(command) ? " names no parameter"
                                                              : " must be a number from 0 to 255"));
    }
    return static_cast<std::uint8_t>(IntArgument(type, "type", 0, 255));
}

// driver(): True, False, 1 or 0.
bool DriverArgument(const py::handle& on)
{
    if (PyBool_Check(on.ptr()))
        return on.ptr() == Py_True;
    if (!PyFloat_Check(on.ptr()) && PyIndex_Check(on.ptr())) {
        const py::int_ i = IntArgument(on, "on");
        if (i.equal(py::int_(0)) || i.equal(py::int_(1)))
            return i.equal(py::int_(1));
    }
    throw py::value_error("on must be True or False (or 1 or 0), not " + py::repr(on).cast<std::string>());
}

// The flags of a status (208): bit 7 stand still, bit 0 the loadWatch flag.
constexpr std::uint8_t kStandstillBit = 0x80;
constexpr std::uint8_t kLoadWatchBit = 0x01;
constexpr int kStandstillPollMs = 50;

// How wait_stopped ended.
enum class TStopEnd { Standstill, Stalled, TimeUp };
struct TStopWait {
    StatusReading last;
    TStopEnd end = TStopEnd::Standstill;
};

// Reads the status until the motor stands still, the stall that stop on
// stall acts on shows, or the time is up (a negative limit: never).
TStopWait WaitStopped(TBoard& board, long long limitMs, bool stallStops)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        TStopWait wait;
        wait.last = board.ReadStatus();
        const std::uint8_t flags = wait.last.Flags();
        // On the way the flag may come and go at low speed, below the
        // velocity stop on stall acts from; only the stop it made counts,
        // and at standstill the flag still shows the reading that made it.
        if (flags & kStandstillBit) {
            wait.end = stallStops && (flags & kLoadWatchBit) ? TStopEnd::Stalled : TStopEnd::Standstill;
            return wait;
        }
        const long long left = limitMs < 0 ? kStandstillPollMs : limitMs - clock.elapsed();
        if (left <= 0) {
            wait.end = TStopEnd::TimeUp;
            return wait;
        }
        board.Pause(static_cast<int>(std::min<long long>(left, kStandstillPollMs)));
    }
}

py::object* g_portType = nullptr;

py::list Ports(const py::object& root)
{
    const py::object& portType = *g_portType;
    const QString r = PathArgument(std::filesystem::path(std::string(py::bytes(
        py::module_::import("os").attr("fsencode")(root)))));
    QVector<TPortInfo> found;
    {
        py::gil_scoped_release unlocked;
        found = DiscoverPortList(r);
    }
    const auto orNone = [](const QString& text) { return text.isEmpty() ? py::object(py::none()) : py::object(ToPython(text)); };
    const auto hex4 = [](std::uint16_t v) { return ToPython(QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0'))); };
    py::list out;
    for (const TPortInfo& port : found) {
        out.append(portType(PathToPython(port.path), ToPython(port.name), orNone(port.description),
                            port.usb ? py::object(hex4(port.vendorId)) : py::object(py::none()),
                            port.usb ? py::object(hex4(port.productId)) : py::object(py::none()),
                            orNone(port.serial), py::bool_(port.module)));
    }
    return out;
}

} // namespace

void BindBoard(py::module_& m)
{
    g_mainThread = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
    g_logger = new py::object(py::module_::import("logging").attr("getLogger")("qrxm"));
    g_portType = new py::object(py::module_::import("collections").attr("namedtuple")(
        "Port", py::make_tuple("path", "name", "description", "vendor_id", "product_id", "serial", "module")));
    g_portType->attr("__module__") = "qrxm";
    g_portType->attr("__doc__") = R"(A serial port as qrxm.ports() finds it; the fields of ports --json.

path (the device to open), name (e.g. "ttyACM0"), description (the USB
product string, else the interface's name; None when none), vendor_id and
product_id (four hex digits, None for a port that is no USB device), serial
(None when none) and module (True for the evaluation module's own ports).)";
    m.attr("Port") = *g_portType;
    m.def("ports", &Ports, py::kw_only(), py::arg("root") = "/",
          R"(The serial ports, the evaluation module's own first, as qrxm-db718 ports finds them.

A list of qrxm.Port. root: the file system root to look under (tests give a
tree of their own).)");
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
    g_replyType = py::module_::import("collections").attr("namedtuple")(
        "Reply", py::make_tuple("value", "status", "frame"));
    g_replyType.attr("__module__") = "qrxm";
    g_replyType.attr("__doc__") = R"(The module's reply to board.exchange().

value (bytes 4 to 7, signed), status (byte 2: the module's status code) and
frame (the 9 bytes as received).)";
    m.attr("Reply") = g_replyType;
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
it sends, in the same order, and waits up to `timeout` seconds (1.2 unless
given, 0.1 to 60) for each reply.

Leaving the with block through an exception (KeyboardInterrupt and
SystemExit included) first stops a motor that a rotate() or move of this
board set turning, with the Stop button's frames and the last acceleration
given; a normal exit leaves the motor as the script left it.

Groups are DRVCTRL, CHOPCONF, AMPTRIM, LWSCONF (or LWCSCONF, the page's
caption) and DRVCONF; fields are the keys of the .953 file (Intpol, MStepRes,
TOff, LWThreshold, CS, ...) and Tst for the test mode. A value is what the
page's field holds: a list's item index, a spin box's value, 0 or 1 for a
check box.

Errors: PortError (an OSError) when the port does not open or the module is
unplugged; NoReply (a TimeoutError) when a reply does not come; ValueError
for an unknown group or field, a value out of range or a field of the other
chopper mode, raised before any frame is sent; TypeError for a value that is
no int. Ctrl+C during a wait raises KeyboardInterrupt at once and leaves the
board usable. The logger "qrxm" logs every frame sent and received at DEBUG
level.

Threads: any thread may make and use a board. While a call waits, other
Python threads run (boards on different ports wait side by side); calls on
one board from several threads run one after the other, and close() from
another thread ends a call that waits.)")
        .def(py::init<const py::object&, const py::object&>(), py::arg("path"), py::kw_only(),
             py::arg("timeout") = kTimeoutDefault,
             "Opens the module's serial port, e.g. \"/dev/ttyACM0\"; PortError when it cannot.\n"
             "timeout: how long each request waits for its reply, 0.1 to 60 seconds.")
        .def("__enter__",
             [](TPyBoard& b) -> TPyBoard& {
                 if (b.Closed())
                     throw py::value_error("I/O operation on a closed board");
                 return b;
             },
             py::return_value_policy::reference)
        .def("__exit__",
             [](TPyBoard& b, const py::object& type, const py::object&, const py::object&) { b.Exit(!type.is_none()); })
        .def("close", &TPyBoard::Close, "Closes the port. Later calls raise ValueError.")
        .def_property_readonly("closed", &TPyBoard::Closed,
                               "True once close() has run, the with block has ended or the module was unplugged.")
        .def_property_readonly("path", &TPyBoard::Path, "The port's device path.")
        .def_property_readonly("timeout", &TPyBoard::Timeout, "How long a request waits for its reply, in seconds.")
        .def("__repr__",
             [](TPyBoard& b) {
                 const char* state = b.ClosedByCall() ? " closed>" : b.Unplugged() ? " unplugged>" : " open>";
                 return "<qrxm.Board " + py::repr(b.Path()).cast<std::string>() + state;
             })
        .def("get",
             [](TPyBoard& b, const py::object& group) {
                 const QString g = GroupArgument(group);
                 return FieldsInOrder(g, b.Run([&](TBoard& board) { return board.Get(g); }));
             },
             py::arg("group"), R"(Reads a register group from the module, one exchange per field.

Returns {key: value} in the page's order. On CHOPCONF the fields of the
chopper mode read (Chm 0: HDec, HEnd, HStr; Chm 1: FDMode, SinOffset, FDTime).)")
        .def("set",
             [](TPyBoard& b, const py::object& group, const py::kwargs& fields) {
                 const QString g = GroupArgument(group);
                 const QMap<QString, int> values = FieldArguments(g, fields);
                 b.Run([&](TBoard& board) { board.Set(g, values); });
             },
             py::arg("group"), py::pos_only(), R"(Writes the given fields of a group: set("CHOPCONF", TOff=5, HStr=3).

One exchange per field, in the group's exchange order. The CHOPCONF fields
that share parameters 164 to 166 are encoded for the chopper mode the board
last read or was set to (Chm); a board that has done neither reads Chm first
(one exchange). A field of the other mode is a ValueError unless Chm comes
in the same call. Everything else is checked before the first frame.)")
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
             [](TPyBoard& b, const TIntArg& velocity, const TIntArg& acceleration, const TIntArg& stopOnStall) {
                 const TMotionValues v(Acceleration(acceleration), Velocity(velocity), 0, StopOnStall(stopOnStall));
                 b.Turning(v.acceleration, v.stopOnStall);
                 b.Run([&](TBoard& board) { board.Rotate(v); });
             },
             py::arg("velocity"), py::kw_only(), py::arg("acceleration"), py::arg("stop_on_stall") = TIntArg{py::int_(0)},
             R"(Rotates at `velocity` pps (negative: backwards), as the Rotate button does.

acceleration: pps/s, 0 to 131000. stop_on_stall: the velocity in pps below
which a stall stops the motor, 0 for never.)")
        .def("stop",
             [](TPyBoard& b, const TIntArg& acceleration) {
                 const TMotionValues v(Acceleration(acceleration));
                 b.Run([&](TBoard& board) { board.Stop(v); });
                 b.Standing();
             },
             py::kw_only(), py::arg("acceleration") = TIntArg{py::int_(0)},
             "Stops the motor, as the Stop button does; an acceleration of 0 stops as hard as the\n"
             "module can (65535 pps/s).")
        .def("sweep",
             [](py::object self, const TIntArg& from, const TIntArg& to, const TIntArg& steps,
                const TIntArg& acceleration, const TIntArg& settleMs, const TIntArg& samples) {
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
             py::arg("acceleration") = TIntArg{py::int_(TSweepPlan{}.acceleration)},
             py::arg("settle_ms") = TIntArg{py::int_(TSweepPlan{}.settleMs)},
             py::arg("samples") = TIntArg{py::int_(TSweepPlan{}.samples)},
             R"(Measures loadWatch over velocity, to tune LWT; yields a qrxm.SweepRow per velocity.

At each of `steps` velocities from v_from to v_to (pps, evenly spaced,
-131000 to 131000) it rotates as the Rotate button does (acceleration in
pps/s, stop on stall 0), waits until the ramp has reached the velocity
(|change| / acceleration) and settle_ms more, reads loadWatch, ampTrim and
the flags `samples` times and yields the row as soon as it is measured:

    for row in board.sweep(1000, 40000, 20, samples=10):
        print(row.velocity, row.lw_mean, row.flag)

After the last row the motor is stopped and the loop ends once it stands
still (STST), or after its ramp down and 1.2 s more.
The motor is stopped with the Stop button's frames when the loop ends, is
broken off, raises (Ctrl+C's KeyboardInterrupt included) or the sweep is
closed; keep a sweep in a variable only inside `with`, or close() it. Errors
as for the other calls; a module that is gone cannot be stopped.)")
        .def("move_to", MoveCall(&TBoard::MoveTo, "position"), py::arg("position"), py::kw_only(), py::arg("velocity"),
             py::arg("acceleration"), py::arg("stop_on_stall") = TIntArg{py::int_(0)},
             "Moves to an absolute position in micro steps, as Move (abs) does.")
        .def("move_by", MoveCall(&TBoard::MoveBy, "distance"), py::arg("distance"), py::kw_only(), py::arg("velocity"),
             py::arg("acceleration"), py::arg("stop_on_stall") = TIntArg{py::int_(0)},
             "Moves by a distance in micro steps, as Move (rel) does.")
        .def("driver",
             [](TPyBoard& b, const py::object& on) {
                 const bool enable = DriverArgument(on);
                 b.Run([&](TBoard& board) { board.Driver(enable); });
             },
             py::arg("on"), "Switches the driver stage on (True) or off (False), as Enable and Disable do.")
        .def("wait_stopped",
             [](TPyBoard& b, const py::object& timeout) {
                 long long limitMs = -1;
                 if (!timeout.is_none()) {
                     const double seconds = Seconds(timeout, "timeout");
                     if (!(seconds >= 0.0 && seconds <= 1e9))
                         throw py::value_error("timeout must be None or from 0 seconds on, not "
                                               + py::repr(timeout).cast<std::string>());
                     limitMs = std::llround(seconds * 1000.0);
                 }
                 const bool stallStops = b.StopOnStallSet() > 0;
                 const TStopWait wait = b.Run([&](TBoard& board) { return WaitStopped(board, limitMs, stallStops); });
                 py::object status = MakeStatus(wait.last).status;
                 if (wait.end == TStopEnd::TimeUp) {
                     const std::string text = "the motor still turns after " + py::repr(timeout).cast<std::string>() + " s";
                     PyErr_SetString(PyExc_TimeoutError, text.c_str());
                     throw py::error_already_set();
                 }
                 b.Standing();
                 if (wait.end == TStopEnd::Stalled)
                     RaiseStalled("the motor stalled and stop on stall stopped it", status);
                 return status;
             },
             py::arg("timeout") = py::none(), R"(Waits until the motor stands still; returns the qrxm.Status read then.

Reads the status (as status() does) until its STST flag says the motor stands
still. timeout: seconds, None to wait as long as it takes; TimeoutError when
the motor still turns then. qrxm.Stalled, carrying the last Status, when the
loadWatch flag fired while the motor moved with stop on stall on (the module
stopped it there):

    board.move_to(51200, velocity=2000, acceleration=500)
    board.wait_stopped(timeout=60))")
        .def("get_parameter",
             [](TPyBoard& b, const TIntArg& number) {
                 const std::uint8_t n = ParameterNumber(number);
                 return b.Run([&](TBoard& board) { return board.GetParameter(n); });
             },
             py::arg("number"), "Reads one module parameter of motor 0 (0 to 255).")
        .def("set_parameter",
             [](TPyBoard& b, const TIntArg& number, const TIntArg& value) {
                 const std::uint8_t n = ParameterNumber(number);
                 const std::int32_t v = Position(value, "value");
                 b.Run([&](TBoard& board) { board.SetParameter(n, v); });
             },
             py::arg("number"), py::arg("value"), "Writes one module parameter of motor 0, a signed 32-bit value.")
        .def("exchange",
             [](TPyBoard& b, const py::object& command, const py::object& type, const TIntArg& value) {
                 const std::uint8_t c = CommandArgument(command);
                 const std::uint8_t t = TypeArgument(c, type);
                 const std::int32_t v = Position(value, "value");
                 const ModuleReply reply = b.Run([&](TBoard& board) { return board.Send(c, t, v); });
                 return g_replyType(ReplyValue(reply.data()), reply[kReplyStatusByte],
                                    py::bytes(reinterpret_cast<const char*>(reply.data()), reply.size()));
             },
             py::arg("command"), py::arg("type") = py::int_(0), py::arg("value") = TIntArg{py::int_(0)},
             R"(Sends one frame of any command and returns the module's qrxm.Reply.

command: get, set, rotate, stop, move, driver, or a number from 0 to 255;
type: 0 to 255 (the parameter's number for get and set, which also take its
name: "TOff", "LWThreshold", "LW", ...); value: a signed 32-bit int.

    board.exchange("get", 206).value
    board.exchange("set", "LWThreshold", -1)
    board.exchange(7).status      # the module's answer to a command it lacks

Only a value outside a byte or a 32-bit int (or a name that is none) is
refused, with ValueError, before sending: the frame goes out as given, and
nothing the board keeps follows it. Errors as for the other calls.)");
}

} // namespace qrxm_py
