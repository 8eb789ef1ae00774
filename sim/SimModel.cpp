/*
 * Simulates the module's state behind the line: a parameter store, a swappable motor that is
 * advanced lazily on the steady clock, and status values computed from both and from the load.
 * Public methods do their work under mutex_. Where time matters, they first call AdvanceLocked, so
 * the motor has run up to now under the settings that held until then; only then do they change
 * settings, read status or answer. While the lock is held, the motor reads settings and the stall
 * flag back through the Setting and StallFlag overrides. Answer decodes one frame, applies its
 * command and builds the reply.
 */
#include "sim/SimModel.h"

#include "link/ModuleParameters.h"
#include "sim/SimMotors.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;

} // namespace

// steady_clock is monotonic but its epoch is unspecified, so only differences between two readings
// carry meaning.
int64_t SimNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TSimModel::TSimModel()
    : motor_(SimMotorKinds().front().make())
{
    // A module fresh from power-up: 16 microsteps with interpolation, a
    // medium current scale, ampTrim off, moderate ramp settings.
    params_[kParMaxVelocity] = 2000;
    params_[kParAcceleration] = 5000;
    params_[kParCurrentScale] = 16;
    params_[kParMicroStepRes] = 4;
    params_[kParIntpol] = 1;
    params_[kParBlankTime] = 2;
    params_[kParHysteresisEnd] = 5;
    params_[kParHysteresisStart] = 3;
    params_[kParOffTime] = 4;
    // Starting the clock here makes the first AdvanceLocked measure from construction, not from
    // the clock's epoch, which would run the motor for an arbitrary span.
    updatedNs_ = SimNowNs();
}

TSimModel::~TSimModel() = default;

// ---------------------------------------------------------------------------
// Parameters and test hooks

int32_t TSimModel::ParamLocked(uint8_t number) const
{
    // A parameter that was never set reads as 0.
    const auto it = params_.find(number);
    return it == params_.end() ? 0 : it->second;
}

void TSimModel::SetParameter(uint8_t number, int32_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    AdvanceLocked(SimNowNs());  // the old ramp settings hold up to now
    params_[number] = value;
}

int32_t TSimModel::Parameter(uint8_t number) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Status values are computed from the motor, so it is brought up to now before they are read.
    if (IsStatusParameter(number)) {
        AdvanceLocked(SimNowNs());
        return StatusLocked(number);
    }
    return ParamLocked(number);
}

void TSimModel::OverrideStatus(uint8_t number, int32_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    AdvanceLocked(SimNowNs());
    // Advancing first keeps the pinned value out of the motion up to now; a pinned loadWatch
    // reaches the motor through StallFlag only from here on.
    overrides_[number] = value;
}

void TSimModel::ClearOverrides()
{
    std::lock_guard<std::mutex> lock(mutex_);
    AdvanceLocked(SimNowNs());
    overrides_.clear();
}

void TSimModel::SetLoad(double percent)
{
    std::lock_guard<std::mutex> lock(mutex_);
    AdvanceLocked(SimNowNs());  // a stall stop up to now sees the old load
    // NaN becomes 0; anything else is clamped, so -5 reads 0.
    load_ = std::isnan(percent) ? 0.0 : std::clamp(percent, 0.0, kMaxLoad);
}

double TSimModel::Load() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return load_;
}

void TSimModel::SetSeed(uint32_t seed)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // There is no advance here: the motor sees the load watch only without jitter, so the seed
    // cannot change motion up to now.
    jitter_ = TLoadJitter(seed);
}

bool TSimModel::SetMotor(const QString& name)
{
    // The motor is made before locking, and an unknown name leaves the model untouched.
    std::unique_ptr<TSimMotor> motor = MakeSimMotor(name);
    if (!motor)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // The old motor runs up to now before it is replaced; its stall does not carry over to the new
    // one.
    AdvanceLocked(SimNowNs());
    motor_ = std::move(motor);
    stalled_ = false;
    return true;
}

int32_t TSimModel::ActualPosition() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    AdvanceLocked(SimNowNs());
    return static_cast<int32_t>(std::llround(motor_->Position()));
}

int32_t TSimModel::ActualVelocity() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    AdvanceLocked(SimNowNs());
    return static_cast<int32_t>(std::lround(motor_->Velocity()));
}

bool TSimModel::DriverEnabled() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return driverEnabled_;
}

// ---------------------------------------------------------------------------
// The motor

void TSimModel::AdvanceLocked(int64_t nowNs) const
{
    // updatedNs_ moves forward even while the driver is off, so an off interval is never replayed
    // once the driver returns. The max keeps it from going back if an older time arrives, which
    // then gives seconds <= 0 and no motion.
    const double seconds = static_cast<double>(nowNs - updatedNs_) / kNsPerSecond;
    updatedNs_ = std::max(updatedNs_, nowNs);
    // The generator only runs while the driver stage is on.
    if (!driverEnabled_) {
        motor_->Halt();
        return;
    }
    // stalled_ stays set until a Rotate or Move frame, or SetMotor, clears it.
    if (seconds > 0 && motor_->Advance(seconds, *this))
        stalled_ = true;  // the reading that stopped it stays: the chip measures nothing at standstill
}

int32_t TSimModel::Setting(std::uint8_t number) const
{
    return ParamLocked(number);
}

bool TSimModel::StallFlag() const
{
    return LoadWatchLocked(false).flag;
}

// ---------------------------------------------------------------------------
// Status values

TLoadInputs TSimModel::LoadInputsLocked() const
{
    // The velocity the motor turns at, on the ramp too: the chip measures
    // the back EMF of the motor as it is.
    int32_t velocity = 0;
    // The velocity is 0 when the driver is off or no command is under way.
    if (driverEnabled_ && motor_->Turning())
        velocity = static_cast<int32_t>(std::lround(motor_->Velocity()));
    TLoadInputs in;
    in.velocity = velocity;
    in.currentScale = ParamLocked(kParCurrentScale);
    in.threshold = ParamLocked(kParLwThreshold);
    in.filter = ParamLocked(kParLwFilter) != 0;
    in.load = load_;
    return in;
}

TLoadWatch TSimModel::LoadWatchLocked(bool withJitter) const
{
    // A pinned loadWatch sets both the reading and the flag: the flag is raised exactly when the
    // pinned value is 0.
    const auto it = overrides_.find(StatusValueOf(StatusValue::LoadWatch).parameter);
    if (it != overrides_.end())
        return {it->second, it->second == 0};
    if (stalled_)
        return {0, true};
    const TLoadInputs in = LoadInputsLocked();
    return LoadWatchReading(in, withJitter ? jitter_.Next(in.filter) : 0);
}

int32_t TSimModel::StatusLocked(uint8_t number) const
{
    const auto it = overrides_.find(number);
    if (it != overrides_.end())
        return it->second;
    for (const StatusValueDef& def : StatusValues()) {
        if (def.parameter == number)
            return AnswerLocked(def.value);
    }
    return ParamLocked(number);
}

// What the chip reports for each status value; a new value in the status
// table is a new case here (the compiler asks for it).
int32_t TSimModel::AnswerLocked(StatusValue value) const
{
    switch (value) {
    case StatusValue::AmpTrim: {
        // Worked example: cs=16 with AtIMin not 1 gives minimum 8. atMin=2 and atMax=3 give the
        // band 64..192. A reading of 128 then gives 16 - 8*64/128 = 12.
        const int32_t cs = ParamLocked(kParCurrentScale) & 31;
        const int32_t minimum = cs >> ((ParamLocked(kParAtIMin) & 0xFF) == 1 ? 2 : 1);
        const int32_t atMin = ParamLocked(kParAtMin) & 15;
        if (atMin == 0)
            return cs;  // ampTrim switched off: full current
        const int32_t atMax = ParamLocked(kParAtMax) & 15;
        const int32_t lower = 32 * atMin;
        const int32_t upper = 32 * (atMin + atMax + 1);
        const int32_t lw = LoadWatchLocked(false).value;
        if (lw < lower)
            return cs;
        if (lw >= upper)
            return minimum;
        return cs - (cs - minimum) * (lw - lower) / (upper - lower);
    }
    case StatusValue::Position: {
        // The position in the chip's 1024-entry sine table.
        int32_t res = ParamLocked(kParMicroStepRes);
        // A resolution outside 0..8 counts as 8. Each microstep spans 2^(8-res) table entries, so
        // res=4 and position 70 give 1120, which wraps to 96.
        if (res < 0 || res > 8)
            res = 8;
        const int64_t table = static_cast<int64_t>(std::llround(motor_->Position())) * (int64_t{1} << (8 - res));
        // The double modulo keeps negative positions in range: -16 becomes 1008, not -16.
        return static_cast<int32_t>(((table % 1024) + 1024) % 1024);
    }
    case StatusValue::LoadWatch:
        return LoadWatchLocked(true).value;
    case StatusValue::Pin:
        return LoadWatchLocked(false).flag ? 1 : 0;
    case StatusValue::Flags: {
        int32_t flags = 0;
        // Standstill means a velocity of exactly 0.0.
        if (motor_->Velocity() == 0.0)
            flags |= kFlagStandStill;
        if (LoadWatchLocked(false).flag)
            flags |= kFlagLoadWatch;
        return flags;
    }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Frames

bool TSimModel::Answer(const ModuleCommand& frame, ModuleReply& reply)
{
    // Frames for other addresses are rejected before locking, so they do not advance the motor.
    if (frame[0] != kSimModuleAddress)
        return false;  // on a shared line, frames for others get no answer

    const uint8_t command = frame[1];
    const uint8_t type = frame[2];
    int32_t value = ReplyValue(frame.data());
    uint8_t status = kSimStatusOk;

    std::lock_guard<std::mutex> lock(mutex_);
    AdvanceLocked(SimNowNs());
    // A bad checksum is checked first and zeroes the value echoed back; the command is not
    // applied.
    if (FrameChecksum(frame.data()) != frame[8]) {
        status = kSimStatusBadChecksum;
        value = 0;
    } else if (frame[3] != kMotor) {
        status = kSimStatusBadValue;
    } else {
        switch (command) {
        case kCmdRotate:
            // A new command clears the stall, so load readings resume.
            motor_->Rotate(value);
            stalled_ = false;
            break;
        case kCmdStop:
            motor_->Stop();
            break;
        case kCmdMove:
            if (type == kMoveAbsolute || type == kMoveRelative) {
                // The target is summed in 64 bits and then clamped: position 2147483000 plus 1000
                // becomes 2147483647, not a wrapped negative value.
                int64_t target = value;
                if (type == kMoveRelative)
                    target += std::llround(motor_->Position());
                target = std::clamp<int64_t>(target, std::numeric_limits<int32_t>::min(),
                                             std::numeric_limits<int32_t>::max());
                motor_->MoveTo(static_cast<double>(target));
                stalled_ = false;
            } else {
                status = kSimStatusBadType;
            }
            break;
        case kCmdSetParameter:
            // The advance at the top of Answer already ran under the old settings, so a new value
            // applies from now, as in SetParameter.
            if (IsStatusParameter(type))
                status = kSimStatusBadType;  // read-only
            else
                params_[type] = value;
            break;
        case kCmdGetParameter:
            value = IsStatusParameter(type) ? StatusLocked(type) : ParamLocked(type);
            break;
        case kCmdDriverStage:
            // Values other than 0 and 1 are refused and leave the stage as it was.
            if (value == 0 || value == 1) {
                driverEnabled_ = value == 1;
                if (!driverEnabled_)
                    motor_->Halt();
            } else {
                status = kSimStatusBadValue;
            }
            break;
        default:
            status = kSimStatusBadCommand;
            value = 0;
            break;
        }
    }

    // A reply is laid out as a command: host and module address, status and
    // the command answered in the places of address, command, type and motor.
    reply = BuildModuleCommand(kSimHostAddress, kSimModuleAddress, status, command, value);
    // Every frame for this address gets a reply, including one with a bad checksum or an unknown
    // command.
    return true;
}
