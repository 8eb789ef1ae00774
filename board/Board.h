#pragma once

// The evaluation module as one object: its serial port, the request and
// reply exchange, the queue of board actions, the derived state of the
// register groups, the register Get and Set, the status cycle and the motion
// commands. Qt Core only; the window, the command line and the Python module
// all drive the module through it.
//
// Two ways to wait for a reply (TExchangePath):
// - Window: the serial component's monitor thread reads and hands the reply
//   over; the waits run the caller's event loop, so Qt events, timers and
//   input are served meanwhile. Needs a QCoreApplication (or QApplication)
//   on the thread that uses the board.
// - Direct: the calling thread sleeps in poll() on the port itself; no
//   event loop, no second thread, no application object. A board may be
//   made on one thread and used on another, one call at a time.
// Any number of boards may exist at once, each with its own port.
//
// Failures, as exceptions:
// - std::invalid_argument: an unknown group or field, a value outside its
//   field's range, a CHOPCONF field of the chopper mode not selected;
//   raised before any frame is sent.
// - ENotOpen: any call that talks to the module while the port is not open.
// - EBoardNotResponding (link/Exchange.h): no reply within the limit;
//   Command() and Type() name the request (Type() is the parameter number
//   of a parameter command).
// - EPortLost, a kind of EBoardNotResponding: the port went away (the
//   module was unplugged); PortPath() names it.
// - EWaitInterrupted (link/Exchange.h): the interrupt check called a
//   wait off; the port stays usable, and the purge before the next request
//   drops a late reply to the abandoned one.
// - EExchangeCancelled (link/Exchange.h, an ESilentAbort): the port was
//   closed during the wait.

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "board/FieldStore.h"
#include "config/Config.h"
#include "config/FieldTable.h"
#include "link/Exchange.h"
#include "board/FrameLog.h"
#include "monitor/StatusReading.h"

class TComm32;
class TSweepRun;

// The module was unplugged (its port is gone). The text is the one a missing
// reply shows, so the window tells it as it always did.
class EPortLost : public EBoardNotResponding
{
public:
    EPortLost(const QString& path, std::uint8_t command, std::uint8_t type)
        : EBoardNotResponding(command, type), path_(path)
    {
    }
    const QString& PortPath() const { return path_; }

private:
    QString path_;
};

class ENotOpen : public std::runtime_error
{
public:
    ENotOpen()
        : std::runtime_error("The port is not open.")
    {
    }
};

// A Stop went out while a Rotate or a move was being sent: the motion
// command ends quietly, unsent.
class EMotionStopped : public ESilentAbort
{
};

// A status cycle's guard said stop: the cycle ends quietly.
class EStatusStopped : public ESilentAbort
{
};

// Copies of register settings that other parts use, written only by a Get
// or a Set of their group from the values the fields hold afterwards.
struct TDerivedState {
    std::uint32_t MotorMicroSteps = 0;  // DRVCTRL: the MRES text as a number, 1 for "Fullstep"
    bool DoubleEdge = false;            // DRVCTRL
    std::uint32_t SmartCurrentMin = 0;  // AMPTRIM: the ATIMIN index
    std::uint32_t ATMin = 0;            // AMPTRIM
    std::uint32_t ATMax = 0;            // AMPTRIM
    std::uint32_t CurrentScale = 0;     // LWCSCONF
    double SenseVoltage = 0.0;          // DRVCONF: 0.30 or 0.16 volts
};

// The values a motion command sends, each read at the moment its exchange
// is built (the window's source reads its spin edits).
class TMotionSource
{
public:
    virtual ~TMotionSource() = default;
    virtual std::int32_t Acceleration() const = 0;  // pps/s
    virtual std::int32_t Velocity() const = 0;      // pps, signed
    virtual std::int32_t Position() const = 0;      // microsteps, signed
    virtual std::int32_t StopOnStall() const = 0;   // pps
};

struct TMotionValues : TMotionSource {
    std::int32_t acceleration = 0;
    std::int32_t velocity = 0;
    std::int32_t position = 0;
    std::int32_t stopOnStall = 0;
    TMotionValues(std::int32_t acceleration_ = 0, std::int32_t velocity_ = 0, std::int32_t position_ = 0,
                  std::int32_t stopOnStall_ = 0)
        : acceleration(acceleration_), velocity(velocity_), position(position_), stopOnStall(stopOnStall_)
    {
    }
    std::int32_t Acceleration() const override { return acceleration; }
    std::int32_t Velocity() const override { return velocity; }
    std::int32_t Position() const override { return position; }
    std::int32_t StopOnStall() const override { return stopOnStall; }
};

enum class TExchangePath { Window, Direct };

class TBoard : public QObject
{
    Q_OBJECT
public:
    explicit TBoard(QObject* parent = nullptr);
    explicit TBoard(TExchangePath path, QObject* parent = nullptr);
    ~TBoard() override;
    TBoard(const TBoard&) = delete;
    TBoard& operator=(const TBoard&) = delete;

    // ---- the port: 115200 bits/s, 8N1, no flow control
    // False when the port cannot be opened ("Could not open port!").
    bool Open(const QString& path);
    // Closes the port; a wait in progress ends with EExchangeCancelled.
    // Outside a wait, a sweep that has left the motor turning stops it first.
    void Close();
    bool IsOpen() const;
    QString PortPath() const;
    // The port is open but its device is gone. Found out at once: a wait
    // for a reply ends then with EPortLost, and PortUnplugged is emitted.
    bool PortLost() const;

    // ---- register groups, driven by the field table
    // One exchange per field in the group's order, each value taken from or
    // put into `fields` as its exchange is built or answered; on CHOPCONF the
    // fields of the chopper mode `fields` shows. The derived state of the
    // group follows the values exchanged (an edit made after its field's
    // exchange has not reached the module); a failure leaves it as it was
    // (but for SmartCurrentMin, set right after its own read).
    void GetGroup(RegisterGroup group, TFieldStore& fields);
    void SetGroup(RegisterGroup group, TFieldStore& fields);

    // By the names of the configuration file. Get returns the fields read:
    // on CHOPCONF those of the chopper mode read. Set sends only the given
    // fields, one exchange each in the group's exchange order (the fast decay
    // time also sends parameter 164, which holds its top bit), encoded for the
    // chopper mode last read or set, or for the one Chm sets in the same
    // call. A board that has not read or written Chm yet reads it first (one
    // get) when a field of one mode is given without it. Everything else is
    // checked before the first frame; a field of the other mode then sends
    // nothing more.
    QMap<QString, int> Get(const QString& group);
    void Set(const QString& group, const QMap<QString, int>& values);

    // The register values as last read or set (start values before that).
    const RegisterValues& KnownValues() const { return known_; }

    // All five groups, DRVCTRL to DRVCONF, as `read` does; the "Special"
    // values are the window's start values.
    TConfig ReadConfig();
    // The five Sets, DRVCTRL to DRVCONF, as `apply` does.
    void Apply(const TConfig& config);

    const TDerivedState& Derived() const { return derived_; }
    // Tests put the state where their case needs it.
    TDerivedState& DerivedForTests() { return derived_; }
    void SetActualVelocityForTests(std::int32_t velocity) { actualVelocity_ = velocity; }

    // ---- status
    // One cycle: the parameters of StatusCycleParameters() in that order, each value
    // reported as its reply comes in (StatusValueRead), then a requested
    // driver reset, then StatusReadingReady. `keepGoing` is asked before each
    // step and once more at the end; when it says no, EStatusStopped ends the
    // cycle.
    StatusReading ReadStatus(const std::function<bool()>& keepGoing = nullptr);
    // The next cycle that gets that far disables and enables the driver stage.
    void RequestDriverReset() { resetRequested_ = true; }
    bool DriverResetRequested() const { return resetRequested_; }

    // ---- motion: the frames of the Step/Dir buttons, in their order
    void Rotate(const TMotionSource& settings);   // acceleration, stop on stall, rotate at velocity
    void Stop(const TMotionSource& settings);     // stop acceleration (65535 for 0 or less), stop
    void MoveTo(const TMotionSource& settings);   // acceleration, velocity, stop on stall, move to position
    void MoveBy(const TMotionSource& settings);   // as MoveTo, relative
    void Driver(bool on);
    // The velocity last commanded by Rotate or a move, 0 after Stop.
    std::int32_t ActualVelocity() const { return actualVelocity_; }
    // Counts the Stop frames sent (Stop, StopQuietly). A Stop that the
    // window's queue sends first, between two exchanges of a Rotate or a
    // move, wins: the motion frame is not sent (EMotionStopped). A sweep
    // ends at the next Stop too.
    std::uint64_t StopsSent() const { return stopsSent_; }

    // ---- single parameters
    std::int32_t GetParameter(std::uint8_t parameter);
    void SetParameter(std::uint8_t parameter, std::int32_t value);
    // Any command, as given: the reply whole. Nothing the board keeps (the
    // register values, the velocity commanded) follows it.
    ModuleReply Send(std::uint8_t command, std::uint8_t type, std::int32_t value);

    // ---- waits
    // Asked during a wait; true ends the wait at once with EWaitInterrupted.
    // On the window's path it is asked every TExchange::kWaitCheckMs, and a
    // port that goes away also ends the wait at once (EPortLost); on the
    // direct path when `wakeHandle` (a descriptor that turns readable when
    // the check has news, -1 for none) wakes the wait or a signal interrupts
    // it. Empty: no checks.
    void SetInterruptCheck(std::function<bool()> check, int wakeHandle = -1);

    // Waits `ms` as a reply wait does: the interrupt check, a lost port
    // (EPortLost), a closed port and CancelWait (EExchangeCancelled) end it
    // at once. `keepGoing`, asked when the interrupt check is, ends it early
    // with false.
    bool Pause(int ms, const std::function<bool()>& keepGoing = nullptr);

    // The Stop button's frames on a way out (a failure, a cancel, an
    // interrupt): the interrupt check is not asked meanwhile and nothing is
    // raised. False when the port is gone or the stop got no reply.
    bool StopQuietly(const TMotionSource& settings) noexcept;
    // The Stop button's frames, the stop sent whatever became of the
    // deceleration's write before it; the interrupt check is not asked
    // meanwhile. The first failure is raised once the stop has gone out.
    void StopWhatever(const TMotionSource& settings);

    // The program is leaving: from now on every wait for a reply and every
    // Pause ends within `ms` of this call (a wait as if no reply had come, a
    // Pause with EExchangeCancelled), so that the Stop on the way out still
    // goes out but a module that does not answer cannot hold the exit up.
    void LeaveWithin(int ms);

    // An exchange waits for its reply, or a Pause runs.
    bool Busy() const;
    // Ends the waiting exchange or Pause at once; its caller stops quietly
    // (EExchangeCancelled). The port stays open. On the direct path it may
    // be called from any thread and from a signal handler.
    void CancelWait();

    // Told of each exchange as it ends (request, reply, times, what went
    // wrong) and of an unplug found while no request was out, on the
    // thread of the call. Empty: nobody is told, and nothing is measured.
    std::function<void(const TFrameExchange& exchange)> FrameTrace;

    // Told as each exchange has ended, before its caller goes on, on the
    // thread of the call: the window's queue sends a waiting Stop here. It
    // must not throw.
    std::function<void()> OnExchangeDone;
    // The parts below, for the window's wiring, the benchmark and the tests.
    TComm32& Comm() { return *comm_; }
    TExchange& Exchange() { return *exchange_; }

signals:
    void StatusValueRead(const StatusReading& reading, StatusValue value);
    void StatusReadingReady(const StatusReading& reading);
    // The port was closed, or found gone.
    void PortEnded();
    // The open port's device went away (once per connection, with PortEnded);
    // the port stays open until Close.
    void PortUnplugged(const QString& path);
    // A waiting exchange has ended, successful or not.
    void Idle();

private:
    ModuleReply Request(std::uint8_t command, std::uint8_t type, std::int32_t value);
    std::int64_t SinceOpenUs() const;
    void RequireOpen() const;
    void Move(const TMotionSource& settings, std::uint8_t type);
    // The Stop button's frames without the interrupt check; true when the
    // stop was answered. A failed deceleration write is handed back.
    bool SendStop(const TMotionSource& settings, std::exception_ptr& decelerationFailure);
    void MotionParameter(std::uint64_t stops, std::uint8_t parameter, std::int32_t value);
    void MotionFrame(std::uint64_t stops, std::uint8_t command, std::uint8_t type, std::int32_t value,
                     std::int32_t velocity);
    void Derive(RegisterGroup group, const RegisterValues& exchanged);
    void ReportPortLost();
    void DeviceLost();
    void InstallWaitCheck();
    bool LeaveTimeUp() const;

    TComm32* comm_ = nullptr;
    std::unique_ptr<TExchange> exchange_;
    std::function<bool()> interruptCheck_;
    RegisterValues known_ = StartValues();
    TDerivedState derived_;
    std::int32_t actualVelocity_ = 0;
    std::uint64_t stopsSent_ = 0;
    bool resetRequested_ = false;
    bool chmKnown_ = false;               // Chm read from or written to the module
    bool lostReported_ = false;
    bool stopping_ = false;               // StopQuietly runs: no interrupts
    friend class TSweepRun;
    std::vector<TSweepRun*> sweeps_;      // runs alive on this board
    QElapsedTimer leaveClock_;
    QElapsedTimer openClock_;             // the frames' times run from the open
    bool inRequest_ = false;              // an exchange's own trace tells of its unplug
    bool unplugTraced_ = false;
    bool statusCycle_ = false;            // ReadStatus reads
    int leaveMs_ = -1;                    // LeaveWithin: none
};
