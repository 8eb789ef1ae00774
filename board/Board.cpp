/*
 * TBoard drives one motor module over a serial port. It sets up the port component and picks an
 * exchange that either reads the port on the calling thread or relies on a monitor thread. Every
 * command passes through Request, which traces frames for a listener, turns a missing reply on a
 * vanished port into EPortLost, and runs OnExchangeDone after each exchange. Register groups are
 * read and written field by field while known_ caches the last values, chmKnown_ records whether
 * the chopper mode has been confirmed since Open, and Derive refreshes derived_. Motion commands
 * snapshot stopsSent_, so a Stop sent meanwhile cancels the remaining frames of the motion.
 */
#include "board/Board.h"
#include "board/Sweep.h"

#include <algorithm>
#include <map>

#include "config/FieldNames.h"
#include "link/DirectExchange.h"
#include "link/ModuleExchange.h"
#include "link/ModuleParameters.h"
#include "link/serial/async32.h"
#include "monitor/StatusTable.h"
#include "motion/StopAcceleration.h"

TBoard::TBoard(QObject* parent)
    : TBoard(TExchangePath::Window, parent)
{
}

// The port is set to 115200 baud with no flow control and watches only received-character events.
// Open later replaces the device name.
TBoard::TBoard(TExchangePath path, QObject* parent)
    : QObject(parent)
{
    comm_ = new TComm32(this);
    comm_->setObjectName(QStringLiteral("Comm32"));
    comm_->SetDeviceName(QStringLiteral("COM2"));
    comm_->SetBaudRate(cbr115200);
    comm_->SetMonitorEvents(TC32EventType(1u << evRxChar));
    comm_->SetFlowControl(fcNone);
    comm_->SetOptions(TComm32Options());
    if (path == TExchangePath::Direct) {
        // The calling thread reads the port itself: no monitor thread.
        comm_->SetSimple(true);
        exchange_ = std::make_unique<TDirectExchange>(*comm_);
    } else {
        exchange_ = std::make_unique<TModuleExchange>(*comm_);
    }
    // The port component reports a vanished device here, which ends any waiting exchange at once.
    comm_->OnDeviceLost = [this](TCustomComm32*) { DeviceLost(); };
    exchange_->OnIdle = [this] {
        emit Idle();
    };
}

TBoard::~TBoard()
{
    // Each run gets board_ cleared so it stops reaching this board. It is only asked to stop when
    // no exchange is busy or pausing.
    for (TSweepRun* run : sweeps_) {
        if (!Busy())
            run->StopOnWayOut();
        run->board_ = nullptr;
    }
    if (!Busy() && comm_->Enabled())
        exchange_->WaitOutAbandoned();
    // The component closes its port before the exchange it reports to goes away.
    comm_->Close();
}

// Resets the per-opening state. Clearing lostReported_ allows one new loss report, and clearing
// chmKnown_ makes the next Set read the chopper mode again if it needs it. Returns whether the
// port ended up enabled.
bool TBoard::Open(const QString& path)
{
    comm_->SetDeviceName(path);
    comm_->Open();
    openClock_.start();
    unplugTraced_ = false;
    lostReported_ = false;
    chmKnown_ = false;
    exchange_->Reset();
    return comm_->Enabled();
}

void TBoard::Close()
{
    if (!Busy()) {
        // Iterates over a copy, so the loop does not depend on sweeps_ staying unchanged while
        // runs stop.
        for (TSweepRun* run : std::vector<TSweepRun*>(sweeps_))
            run->StopOnWayOut();
    }
    const bool wasOpen = comm_->Enabled();
    // A run started next on this port must not take the late reply to a
    // request this one gave up.
    if (!Busy() && wasOpen)
        exchange_->WaitOutAbandoned();
    comm_->Close();
    // The exchange that waits ends now, and its caller quietly: its reply
    // cannot come any more.
    exchange_->Cancel();
    // PortEnded is not emitted a second time when ReportPortLost already emitted it for this
    // opening.
    if (wasOpen && !lostReported_)
        emit PortEnded();
}

bool TBoard::IsOpen() const
{
    return comm_->Enabled();
}

QString TBoard::PortPath() const
{
    return comm_->DeviceName();
}

// Only an enabled port can be lost; a closed port reports false.
bool TBoard::PortLost() const
{
    return comm_->Enabled() && exchange_->DeviceGone();
}

void TBoard::DeviceLost()
{
    // The waiting exchange ends now, not after the reply's time limit, and
    // its caller learns why (EPortLost).
    exchange_->EndWaitDeviceLost();
    ReportPortLost();
}

void TBoard::RequireOpen() const
{
    if (!comm_->Enabled())
        throw ENotOpen();
}

void TBoard::ReportPortLost()
{
    // Reports at most once per opening, since only Open clears lostReported_.
    if (lostReported_)
        return;
    lostReported_ = true;
    // The unplug trace is skipped during a request, because Request's own trace then reports
    // Unplugged. It is also skipped when the unplug was already traced.
    if (FrameTrace && !inRequest_ && !unplugTraced_) {
        unplugTraced_ = true;
        TFrameExchange event;
        event.sent = false;
        event.end = TExchangeEnd::Unplugged;
        event.sentUs = SinceOpenUs();
        FrameTrace(event);
    }
    const QString path = PortPath();
    emit PortEnded();
    emit PortUnplugged(path);
}

std::int64_t TBoard::SinceOpenUs() const
{
    // Microseconds since the last Open, or 0 if the port was never opened.
    return openClock_.isValid() ? openClock_.nsecsElapsed() / 1000 : 0;
}

ModuleReply TBoard::Request(std::uint8_t command, std::uint8_t type, std::int32_t value)
{
    RequireOpen();
    // A lost port fails before anything is written, so no frame goes out and no time limit is
    // waited.
    if (PortLost()) {
        // Nothing can answer: no frame, no wait.
        ReportPortLost();
        throw EPortLost(PortPath(), command, type);
    }
    // Measured only for a listener, so that the poll pays nothing otherwise;
    // a request that never went out (a late reply's drain was called off)
    // is not told of.
    const bool traced = static_cast<bool>(FrameTrace);
    // If Written has not moved by the end, no frame left the port, and trace stays silent.
    const std::uint64_t writtenBefore = exchange_->Written;
    const std::int64_t startUs = traced ? SinceOpenUs() : 0;
    const auto trace = [&](TExchangeEnd end) {
        if (!traced || !FrameTrace || exchange_->Written == writtenBefore)
            return;
        TFrameExchange e;
        e.statusPoll = statusCycle_;
        e.sentUs = startUs;
        e.exchangeUs = SinceOpenUs() - startUs;
        e.request = BuildModuleCommand(kModuleAddress, command, type, kMotor, value);
        e.end = end;
        e.noiseBytes = exchange_->NoiseSkipped;
        if (end == TExchangeEnd::Answered)
            std::copy_n(exchange_->RxData, kFrameSize, e.reply.begin());
        if (end == TExchangeEnd::Unplugged)
            unplugTraced_ = true;
        FrameTrace(e);
    };
    // Stop first: a Stop clicked while this exchange waited goes out now,
    // before the caller goes on.
    struct ServeFirst {
        const std::function<void()>& done;
        ~ServeFirst()
        {
            if (done)
                done();
        }
    };
    try {
        // Its destructor runs on every way out, after a reply or after an exception, so
        // OnExchangeDone always runs before the caller continues. done refers to the member, so
        // the handler current at that moment is the one called.
        const ServeFirst first{OnExchangeDone};
        try {
            // inRequest_ is true only while ExecuteCommand runs, including when DeviceLost fires
            // during the wait.
            struct InRequest {
                bool& flag;
                explicit InRequest(bool& f) : flag(f) { flag = true; }
                ~InRequest() { flag = false; }
            } inRequest(inRequest_);
            exchange_->ExecuteCommand(kModuleAddress, command, type, kMotor, value, true, true);
        } catch (const EBoardNotResponding&) {
            // No reply on a port that has since vanished is traced as Unplugged; otherwise it is
            // NoReply.
            trace(PortLost() ? TExchangeEnd::Unplugged : TExchangeEnd::NoReply);
            throw;
        } catch (const EExchangeCancelled&) {
            trace(TExchangeEnd::CalledOff);
            throw;
        } catch (const EWaitInterrupted&) {
            trace(TExchangeEnd::Interrupted);
            throw;
        }
        // Before the Stop served first overwrites the reply.
        trace(TExchangeEnd::Answered);
        ModuleReply reply;
        // Copies the reply before OnExchangeDone runs, because that handler may start another
        // exchange that overwrites RxData.
        std::copy_n(exchange_->RxData, kFrameSize, reply.begin());
        return reply;
    } catch (const EBoardNotResponding&) {
        // A missing reply on a port still present is rethrown unchanged. On a lost port it becomes
        // EPortLost, after one loss report. Other exceptions pass through untouched.
        if (!PortLost())
            throw;
        ReportPortLost();
        throw EPortLost(PortPath(), command, type);
    }
}

std::int32_t TBoard::GetParameter(std::uint8_t parameter)
{
    return ReplyValue(Request(kCmdGetParameter, parameter, 0).data());
}

ModuleReply TBoard::Send(std::uint8_t command, std::uint8_t type, std::int32_t value)
{
    return Request(command, type, value);
}

void TBoard::SetParameter(std::uint8_t parameter, std::int32_t value)
{
    Request(kCmdSetParameter, parameter, value);
}

void TBoard::SetInterruptCheck(std::function<bool()> check, int wakeHandle)
{
    interruptCheck_ = std::move(check);
    // With no check installed the wake handle becomes -1, so the exchange has nothing to wake on.
    exchange_->SetInterruptHandle(interruptCheck_ ? wakeHandle : -1);
    InstallWaitCheck();
}

void TBoard::LeaveWithin(int ms)
{
    leaveClock_.start();
    // Negative values are clamped to 0, which means leave at once. LeaveTimeUp treats a negative
    // leaveMs_ as no limit, but this method never stores one.
    leaveMs_ = std::max(ms, 0);
    InstallWaitCheck();
}

bool TBoard::LeaveTimeUp() const
{
    return leaveMs_ >= 0 && leaveClock_.elapsed() >= leaveMs_;
}

void TBoard::InstallWaitCheck()
{
    // With neither an interrupt check nor a deadline, the exchange waits without any per-wait
    // callback.
    if (!interruptCheck_ && leaveMs_ < 0) {
        exchange_->WaitCheck = nullptr;
        return;
    }
    exchange_->WaitCheck = [this] {
        // Interrupts are ignored while stopping_ is set, so SendStop's own exchanges run to the
        // end. A lost port or an expired deadline ends the wait as Lost.
        if (!stopping_ && interruptCheck_ && interruptCheck_())
            return TExchange::TWaitVerdict::Interrupt;
        if (PortLost() || LeaveTimeUp())
            return TExchange::TWaitVerdict::Lost;
        return TExchange::TWaitVerdict::Go;
    };
}

bool TBoard::Busy() const
{
    return exchange_->Busy() || exchange_->Pausing();
}

void TBoard::CancelWait()
{
    exchange_->Cancel();
}

bool TBoard::Pause(int ms, const std::function<bool()>& keepGoing)
{
    RequireOpen();
    // The verdicts are checked in this order: an interrupt first, then a closed port or expired
    // deadline, then a lost port, and only then keepGoing.
    const auto check = [&] {
        if (interruptCheck_ && interruptCheck_())
            return TExchange::TWaitVerdict::Interrupt;
        if (!comm_->Enabled() || LeaveTimeUp())
            return TExchange::TWaitVerdict::Closed;
        if (PortLost())
            return TExchange::TWaitVerdict::Lost;
        if (keepGoing && !keepGoing())
            return TExchange::TWaitVerdict::Stop;
        return TExchange::TWaitVerdict::Go;
    };
    // Idle is emitted however the pause ended, before the result is turned into a return value or
    // an exception.
    const TExchange::TPauseEnd end = exchange_->Pause(ms, check);
    emit Idle();
    switch (end) {
    case TExchange::TPauseEnd::Time:
        return true;
    case TExchange::TPauseEnd::Stopped:
        return false;
    case TExchange::TPauseEnd::Interrupted:
        throw EWaitInterrupted();
    case TExchange::TPauseEnd::Lost:
        ReportPortLost();
        throw EPortLost(PortPath(), 0, 0);
    case TExchange::TPauseEnd::Cancelled:
        break;
    }
    // Reached for Cancelled and for any other value of end.
    throw EExchangeCancelled();
}

bool TBoard::StopQuietly(const TMotionSource& settings) noexcept
{
    // Nothing is sent on a closed or lost port. The result is true only when the stop frame itself
    // was answered. A failed deceleration write is dropped here.
    if (!comm_->Enabled() || PortLost())
        return false;
    try {
        std::exception_ptr decelerationFailure;
        return SendStop(settings, decelerationFailure);
    } catch (...) {
        return false;
    }
}

void TBoard::StopWhatever(const TMotionSource& settings)
{
    RequireOpen();
    std::exception_ptr decelerationFailure;
    SendStop(settings, decelerationFailure);
    if (decelerationFailure)
        std::rethrow_exception(decelerationFailure);
}

bool TBoard::SendStop(const TMotionSource& settings, std::exception_ptr& decelerationFailure)
{
    // stopping_ stays true until the Done guard clears it on return or throw, which keeps
    // WaitCheck from interrupting the stop.
    stopping_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{stopping_};
    // The stop goes out even when the deceleration's write got no answer:
    // stopping harder than asked beats turning on.
    try {
        SetParameter(kParAcceleration, StopAcceleration(settings.Acceleration()));
    } catch (...) {
        decelerationFailure = std::current_exception();
    }
    // Zeroed before the stop goes out, so it reads 0 even if the stop then fails.
    actualVelocity_ = 0;
    // A port lost meanwhile fails at once in Request, sending nothing; a
    // failure of the stop itself is raised when the write's was not.
    try {
        // Counted before the request, so a motion command waiting in MotionParameter or
        // MotionFrame sees the change and sends nothing more.
        ++stopsSent_;
        Request(kCmdStop, 0, 0);
    } catch (...) {
        // If both writes failed, the deceleration failure is kept and the result is false;
        // StopWhatever rethrows that failure. If only the stop failed, its exception propagates.
        if (!decelerationFailure)
            throw;
        return false;
    }
    return true;
}

// ---- register groups ---------------------------------------------------------

void TBoard::GetGroup(RegisterGroup group, TFieldStore& fields)
{
    // Each field is set as its reply arrives; the CHOPCONF branch follows
    // the chopper mode the fields show once CHM has been set.
    RegisterValues got;
    TRegisterGet get(group);
    // Next receives Chm as the fields show it now, so a Chm read earlier in this same loop already
    // picks the branch.
    while (const auto step = get.Next(fields.Read(FieldId::Chm))) {
        const std::int32_t value = GetParameter(step->parameter);
        fields.Write(step->field, get.Apply(value));
        // known_ is updated with each field as it arrives, so a read that fails half way still
        // leaves the fields already read cached.
        got[step->field] = known_[step->field] = fields.Read(step->field);
        if (step->field == FieldId::Chm)
            chmKnown_ = true;
        if (step->field == FieldId::ATIMin)
            // At once, not with the rest of the AMPTRIM state: the graph's
            // current band follows even when a later read fails.
            derived_.SmartCurrentMin = static_cast<std::uint32_t>(got[FieldId::ATIMin]);
    }
    Derive(group, got);
}

namespace {

RegisterValues ReadAll(const TFieldStore& fields)
{
    RegisterValues values;
    for (const FieldDef& f : Fields())
        values[f.id] = fields.Read(f.id);
    return values;
}

} // namespace

void TBoard::SetGroup(RegisterGroup group, TFieldStore& fields)
{
    TRegisterSet set(group);
    // A fresh snapshot of all fields is passed at each step, so values clamped in earlier steps
    // are taken into account.
    while (const auto write = set.Next(ReadAll(fields))) {
        // A value typed beyond its range goes out clamped, and the field
        // shows what was sent.
        const int sent = set.Taken()[write->field];
        if (fields.Read(write->field) != sent)
            fields.Write(write->field, sent);
        SetParameter(write->parameter, write->value);
        known_[write->field] = sent;
        if (write->field == FieldId::Chm)
            chmKnown_ = true;
        // A field with this encoding shares its module parameter with part of FDTime, so FDTime's
        // cached value follows it.
        if (Field(write->field).encoding == Encoding::FDMode164)
            known_[FieldId::FDTime] = set.Taken()[FieldId::FDTime];
    }
    Derive(group, set.Taken());
}

void TBoard::Derive(RegisterGroup group, const RegisterValues& v)
{
    const auto u = [&](FieldId id) { return static_cast<std::uint32_t>(v[id]); };
    switch (group) {
    case RegisterGroup::DrvCtrl:
        derived_.MotorMicroSteps = MotorMicroStepsForIndex(v[FieldId::MRes]);
        derived_.DoubleEdge = v[FieldId::DEdge] != 0;
        break;
    case RegisterGroup::ChopConf:
        // The chopper settings feed no derived value.
        break;
    case RegisterGroup::AmpTrim:
        derived_.SmartCurrentMin = u(FieldId::ATIMin);
        derived_.ATMax = u(FieldId::ATMax);
        derived_.ATMin = u(FieldId::ATMin);
        break;
    case RegisterGroup::LwsConf:
        derived_.CurrentScale = u(FieldId::CS);
        break;
    case RegisterGroup::DrvConf:
        derived_.SenseVoltage = SenseVoltage(v[FieldId::VSense]);
        break;
    }
}

// ---- by name ---------------------------------------------------------------

namespace {

RegisterGroup GroupOrThrow(const QString& name)
{
    if (const auto group = GroupFromName(name))
        return *group;
    // Special is a real section name, so it gets its own message rather than the unknown-group
    // text.
    if (name == QLatin1String(SpecialKeys::Section))
        throw std::invalid_argument("Special holds no module parameters; it belongs to a configuration");
    throw std::invalid_argument(
        QStringLiteral("unknown group \"%1\" (%2)").arg(name, GroupNameList()).toStdString());
}

} // namespace

QMap<QString, int> TBoard::Get(const QString& group)
{
    // The group name is checked before the port, so a bad name fails even on a closed board.
    const RegisterGroup g = GroupOrThrow(group);
    RequireOpen();
    // The store starts from known_, so the returned map lists only this group's fields, in
    // exchange order for the chopper mode just read.
    TValueStore store(known_);
    GetGroup(g, store);
    QMap<QString, int> out;
    for (FieldId id : ExchangeOrder(g, IsStandardMode(store.values[FieldId::Chm])))
        out.insert(FieldKey(id), store.values[id]);
    return out;
}

void TBoard::Set(const QString& group, const QMap<QString, int>& values)
{
    const RegisterGroup g = GroupOrThrow(group);
    std::map<FieldId, int> given;
    // Every key and value is validated before anything is sent, so an invalid entry throws
    // invalid_argument with nothing written.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const auto id = FieldFromKey(g, it.key());
        if (!id)
            throw std::invalid_argument(
                QStringLiteral("unknown field \"%1\" in %2").arg(it.key(), GroupNameText(g)).toStdString());
        const QString problem = FieldValueProblem(*id, it.value());
        if (!problem.isEmpty())
            throw std::invalid_argument(problem.toStdString());
        given[*id] = it.value();
    }
    const bool modeFieldGiven = std::any_of(given.begin(), given.end(), [](const auto& entry) {
        return Field(entry.first).mode != ChopperMode::Both;
    });
    // The module is asked only when a mode-specific field is given without Chm and Chm has not
    // been confirmed since Open.
    if (modeFieldGiven && !given.count(FieldId::Chm) && !chmKnown_) {
        // The module may have been left in either mode: a field encoded for
        // the wrong one would land in another field's bits.
        RequireOpen();
        known_[FieldId::Chm] = DecodeFromModule(FieldId::Chm, GetParameter(Field(FieldId::Chm).parameter), false);
        chmKnown_ = true;
    }
    const int chm = given.count(FieldId::Chm) ? given[FieldId::Chm] : known_[FieldId::Chm];
    const ChopperMode selected = IsStandardMode(chm) ? ChopperMode::Standard : ChopperMode::ConstToff;
    for (const auto& [id, value] : given) {
        const ChopperMode mode = Field(id).mode;
        // A field of the other chopper mode throws before any write. The message names the Chm
        // value that would select the field's mode.
        if (mode != ChopperMode::Both && mode != selected)
            throw std::invalid_argument(QStringLiteral("%1 belongs to the %2 chopper mode, but the board is in %3 "
                                                       "mode; set Chm=%4 with it")
                                            .arg(FieldKey(id), ChopperModeName(mode), ChopperModeName(selected))
                                            .arg(mode == ChopperMode::Standard ? 0 : 1)
                                            .toStdString());
    }
    RequireOpen();

    TValueStore store(known_);
    for (const auto& [id, value] : given)
        store.values[id] = value;
    // Fields are written in exchange order, not in the order of the map, and fields that were not
    // given are skipped.
    for (FieldId id : ExchangeOrder(g, IsStandardMode(chm))) {
        // Parameter 164 holds the fast decay time's top bit too.
        const bool wanted = given.count(id) ||
                            (id == FieldId::FDMode && given.count(FieldId::FDTime));
        if (!wanted)
            continue;
        // EncodeForModule receives the whole store, so one parameter's value can combine several
        // fields.
        SetParameter(Field(id).parameter, EncodeForModule(id, store.values));
        known_[id] = store.values[id];
        if (id == FieldId::Chm)
            chmKnown_ = true;
    }
    // Derive sees known_ overlaid with the given values, so derived values that depend on fields
    // left out still use their cached values.
    Derive(g, store.values);
}

TConfig TBoard::ReadConfig()
{
    RequireOpen();
    TConfig config;
    TValueStore store(config.registers);
    // Each group is read in kRegisterGroups order. A failure part way through throws and returns
    // no configuration.
    for (RegisterGroup group : kRegisterGroups)
        GetGroup(group, store);
    config.registers = store.values;
    return config;
}

void TBoard::Apply(const TConfig& config)
{
    RequireOpen();
    TValueStore store(config.registers);
    // A failure in one group throws, leaving earlier groups written and later ones untouched.
    for (RegisterGroup group : kRegisterGroups)
        SetGroup(group, store);
}

// ---- status ------------------------------------------------------------------

StatusReading TBoard::ReadStatus(const std::function<bool()>& keepGoing)
{
    // The guard is checked before each read, before any reset, and before the final signal, so a
    // stop request throws EStatusStopped at the next of these points.
    const auto guard = [&] {
        if (keepGoing && !keepGoing())
            throw EStatusStopped();
    };
    StatusReading reading;
    // Each value is reported as soon as its reply is in, so a cycle that
    // stops half way still shows what it read.
    for (const StatusValueDef& def : StatusValues()) {
        guard();
        std::int32_t value = 0;
        {
            // The Read guard clears statusCycle_ even when GetParameter throws, so only the poll's
            // own exchanges are traced as statusPoll.
            statusCycle_ = true;
            struct Read {
                bool& flag;
                ~Read() { flag = false; }
            } read{statusCycle_};
            value = GetParameter(def.parameter);
        }
        reading.Store(def.value, value);
        emit StatusValueRead(reading, def.value);
    }

    guard();
    if (resetRequested_) {
        // Cleared first: a missing reply does not repeat the request.
        resetRequested_ = false;
        Driver(false);
        Driver(true);
        reading.resetServed = true;
    }
    guard();
    emit StatusReadingReady(reading);
    return reading;
}

// ---- motion ------------------------------------------------------------------

void TBoard::Move(const TMotionSource& settings, std::uint8_t type)
{
    // stops is taken before the first write. The acceleration write always goes out; each later
    // step checks the count first.
    const std::uint64_t stops = stopsSent_;
    SetParameter(kParAcceleration, settings.Acceleration());
    // Example: if a Stop raises stopsSent_ while the acceleration write waits, this throws
    // EMotionStopped and neither the velocity nor the move frame is sent.
    MotionParameter(stops, kParMaxVelocity, settings.Velocity());
    MotionParameter(stops, kParStopOnStall, settings.StopOnStall());
    MotionFrame(stops, kCmdMove, type, settings.Position(), settings.Velocity());
}

// A Stop sent first meanwhile (`stops` is the count when the command began)
// wins: nothing more of the motion command goes out.
void TBoard::MotionParameter(std::uint64_t stops, std::uint8_t parameter, std::int32_t value)
{
    if (stopsSent_ != stops)
        throw EMotionStopped();
    SetParameter(parameter, value);
}

void TBoard::MotionFrame(std::uint64_t stops, std::uint8_t command, std::uint8_t type, std::int32_t value,
                         std::int32_t velocity)
{
    if (stopsSent_ != stops)
        throw EMotionStopped();
    Request(command, type, value);
    // actualVelocity_ is only set when no Stop was sent during the frame's exchange, so a Stop's
    // zero is never overwritten.
    if (stopsSent_ == stops)
        actualVelocity_ = velocity;
}

void TBoard::MoveTo(const TMotionSource& settings)
{
    Move(settings, kMoveAbsolute);
}

void TBoard::MoveBy(const TMotionSource& settings)
{
    Move(settings, kMoveRelative);
}

void TBoard::Rotate(const TMotionSource& settings)
{
    const std::uint64_t stops = stopsSent_;
    SetParameter(kParAcceleration, settings.Acceleration());
    MotionParameter(stops, kParStopOnStall, settings.StopOnStall());
    // The frame's value is the velocity itself, and no maximum-velocity parameter is written
    // first.
    MotionFrame(stops, kCmdRotate, 0, settings.Velocity(), settings.Velocity());
}

void TBoard::Stop(const TMotionSource& settings)
{
    // Unlike SendStop, the stop follows only when this deceleration write succeeds. stopping_ is
    // not set here, and actualVelocity_ is zeroed only after the stop is answered.
    SetParameter(kParAcceleration, StopAcceleration(settings.Acceleration()));
    ++stopsSent_;
    Request(kCmdStop, 0, 0);
    actualVelocity_ = 0;
}

void TBoard::Driver(bool on)
{
    // Only the value differs between switching the driver stage on and off.
    Request(kCmdDriverStage, 0, on ? kDriverStageOn : kDriverStageOff);
}
