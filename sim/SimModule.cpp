#include "sim/SimModule.h"

#include "monitor/StatusTable.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int64_t kNsPerMs = 1'000'000;
constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kWireBitsPerByte = 10;
constexpr int64_t kWireBaud = 115200;
// A frame that stays incomplete this long is dropped, so that stray bytes
// cannot shift every later frame.
constexpr int64_t kResyncNs = 100 * kNsPerMs;
constexpr double kStepSeconds = 0.001;
constexpr size_t kMaxRecordedFrames = 1'000'000;
constexpr int64_t kLateStepNs = 2'000;
constexpr int64_t kMaxLateNs = 200'000;

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Time at which byte `index` (from 0) of a burst has fully crossed the wire.
int64_t WireByteEndNs(int64_t index)
{
    return (index + 1) * kWireBitsPerByte * kNsPerSecond / kWireBaud;
}

double Approach(double value, double target, double maxChange)
{
    if (maxChange < 0)  // no acceleration limit
        return target;
    if (value < target)
        return std::min(target, value + maxChange);
    return std::max(target, value - maxChange);
}

QString ErrnoText(const char* what)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

TSimModule::TSimModule()
{
    // A module fresh from power-up: 16 microsteps with interpolation, a
    // medium current scale, ampTrim off, moderate ramp settings.
    params_[kParMaxVelocity] = 2000;
    params_[kParAcceleration] = 5000;
    params_[kParCurrentScale] = 16;
    params_[kParMicroStepRes] = 4;
    params_[160] = 1;
    params_[162] = 2;
    params_[165] = 5;
    params_[166] = 3;
    params_[167] = 4;
    motion_.updatedNs = NowNs();
}

TSimModule::~TSimModule()
{
    Stop();
}

bool TSimModule::Start(QString* error)
{
    Stop();
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        ClosePorts();
        return false;
    };

    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return fail(ErrnoText("posix_openpt"));
    {
        std::lock_guard<std::mutex> io(ioMutex_);
        master_ = master;
    }
    if (grantpt(master) != 0)
        return fail(ErrnoText("grantpt"));
    if (unlockpt(master) != 0)
        return fail(ErrnoText("unlockpt"));
    char name[128] = {};
    if (ptsname_r(master, name, sizeof name) != 0)
        return fail(ErrnoText("ptsname_r"));

    // Holding the slave open ourselves keeps the master from reporting a
    // hang-up (and poll from returning at once) while no tool is attached.
    slaveKeeper_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveKeeper_ < 0)
        return fail(ErrnoText("open slave"));
    termios tio{};
    if (tcgetattr(slaveKeeper_, &tio) != 0)
        return fail(ErrnoText("tcgetattr"));
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    if (tcsetattr(slaveKeeper_, TCSANOW, &tio) != 0)
        return fail(ErrnoText("tcsetattr"));

    const int flags = fcntl(master, F_GETFL);
    if (flags < 0 || fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail(ErrnoText("fcntl"));
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0)
        return fail(ErrnoText("eventfd"));

    {
        std::lock_guard<std::mutex> lock(mutex_);
        devicePath_ = QString::fromLocal8Bit(name);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
    }
    worker_ = std::thread([this] { Run(); });
    return true;
}

void TSimModule::StopWorker()
{
    if (!worker_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    holdChanged_.notify_all();
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
    worker_.join();
}

void TSimModule::ClosePorts()
{
    {
        std::lock_guard<std::mutex> io(ioMutex_);
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }
    if (slaveKeeper_ >= 0)
        ::close(slaveKeeper_);
    slaveKeeper_ = -1;
    if (stopFd_ >= 0)
        ::close(stopFd_);
    stopFd_ = -1;
}

void TSimModule::Stop()
{
    StopWorker();
    ClosePorts();
    std::vector<QString> links;
    QString device;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        links.swap(links_);
        device = devicePath_;
    }
    for (const QString& link : links) {
        // Only our own link: someone may have pointed the name elsewhere.
        if (QFileInfo(link).isSymLink() && QFileInfo(link).symLinkTarget() == device)
            QFile::remove(link);
    }
}

bool TSimModule::Running() const
{
    return worker_.joinable();
}

void TSimModule::ClosePeer()
{
    StopWorker();
    ClosePorts();
}

QString TSimModule::DevicePath() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return devicePath_;
}

bool TSimModule::CreateLink(const QString& path)
{
    const QString device = DevicePath();
    if (device.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.isSymLink())
        QFile::remove(path);  // a stale link from an earlier run
    else if (info.exists()) {
        errno = EEXIST;
        return false;  // never replace a real file
    }
    const QByteArray target = QFile::encodeName(device);
    const QByteArray name = QFile::encodeName(path);
    if (::symlink(target.constData(), name.constData()) != 0)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    links_.push_back(path);
    return true;
}

// ---------------------------------------------------------------------------
// Parameters, status and test hooks

bool TSimModule::IsStatusNumber(uint8_t number)
{
    return IsStatusParameter(number);
}

int32_t TSimModule::ParamLocked(uint8_t number) const
{
    const auto it = params_.find(number);
    return it == params_.end() ? 0 : it->second;
}

void TSimModule::SetParameter(uint8_t number, int32_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    AdvanceLocked(NowNs());  // the old ramp settings hold up to now
    params_[number] = value;
}

int32_t TSimModule::Parameter(uint8_t number) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (IsStatusNumber(number)) {
        AdvanceLocked(NowNs());
        return StatusLocked(number);
    }
    return ParamLocked(number);
}

void TSimModule::OverrideStatus(uint8_t number, int32_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    AdvanceLocked(NowNs());
    overrides_[number] = value;
}

void TSimModule::ClearOverrides()
{
    std::lock_guard<std::mutex> lock(mutex_);
    AdvanceLocked(NowNs());
    overrides_.clear();
}

std::vector<ModuleCommand> TSimModule::Frames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::vector<ModuleCommand>(frames_.begin(), frames_.end());
}

void TSimModule::ClearFrames()
{
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.clear();
}

bool TSimModule::WaitForFrames(size_t n, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return framesChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return frames_.size() >= n; });
}

void TSimModule::SetRecordFrames(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    recordFrames_ = on;
    if (!on)
        frames_.clear();
}

void TSimModule::HoldReplyTo(uint8_t command, uint8_t type)
{
    std::lock_guard<std::mutex> lock(mutex_);
    holdArmed_ = true;
    holdCommand_ = command;
    holdType_ = type;
}

bool TSimModule::WaitReplyHeld(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return holdChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return holding_; });
}

void TSimModule::ReleaseReply()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = false;
    }
    holdChanged_.notify_all();
}

void TSimModule::DropReplyTo(uint8_t command, uint8_t type)
{
    std::lock_guard<std::mutex> lock(mutex_);
    dropArmed_ = true;
    dropCommand_ = command;
    dropType_ = type;
}

void TSimModule::SetSilent(bool on) { silent_ = on; }
void TSimModule::SetSplitReplies(bool on) { split_ = on; }
void TSimModule::SetSplitGapMs(int ms) { splitGapMs_ = std::max(0, ms); }
void TSimModule::SetDoubleReplies(bool on) { double_ = on; }
void TSimModule::SetReplyDelayMs(int ms) { delayMs_ = std::max(0, ms); }
void TSimModule::SetWireTiming(bool on) { wire_ = on; }

void TSimModule::SetNoiseBeforeReplies(const QByteArray& noise)
{
    std::lock_guard<std::mutex> lock(mutex_);
    replyNoise_ = noise;
}

void TSimModule::SetRandomNoiseBeforeReplies(int length, uint32_t seed)
{
    std::lock_guard<std::mutex> lock(mutex_);
    randomNoiseLength_ = std::max(0, length);
    randomNoise_.seed(seed);
}

void TSimModule::InjectBytes(const QByteArray& bytes)
{
    WriteAll(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
}

void TSimModule::SetLoad(double percent)
{
    std::lock_guard<std::mutex> lock(mutex_);
    AdvanceLocked(NowNs());  // a stall stop up to now sees the old load
    load_ = std::isnan(percent) ? 0.0 : std::clamp(percent, 0.0, kMaxLoad);
}

double TSimModule::Load() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return load_;
}

void TSimModule::SetSeed(uint32_t seed)
{
    std::lock_guard<std::mutex> lock(mutex_);
    jitter_ = TLoadJitter(seed);
}

int32_t TSimModule::ActualPosition() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    AdvanceLocked(NowNs());
    return static_cast<int32_t>(std::llround(motion_.position));
}

int32_t TSimModule::ActualVelocity() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    AdvanceLocked(NowNs());
    return static_cast<int32_t>(std::lround(motion_.velocity));
}

bool TSimModule::DriverEnabled() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return driverEnabled_;
}

// ---------------------------------------------------------------------------
// Step generator

void TSimModule::AdvanceLocked(int64_t nowNs) const
{
    double remaining = static_cast<double>(nowNs - motion_.updatedNs) / kNsPerSecond;
    motion_.updatedNs = std::max(motion_.updatedNs, nowNs);
    // The generator only runs while the driver stage is on.
    if (!driverEnabled_)
        motion_.velocity = 0.0;
    while (remaining > 0 && driverEnabled_ && motion_.mode != Mode::Idle) {
        // Cruising needs no stepping: jump to the end in one go.
        if (motion_.mode == Mode::Rotate && motion_.velocity == motion_.targetVelocity &&
            ParamLocked(kParStopOnStall) <= 0) {
            motion_.position += motion_.velocity * remaining;
            break;
        }
        const double dt = std::min(remaining, kStepSeconds);
        StepLocked(dt);
        remaining -= dt;
    }
}

void TSimModule::StepLocked(double dt) const
{
    const double accel = ParamLocked(kParAcceleration);
    const double maxChange = accel > 0 ? accel * dt : -1.0;  // 0: no ramp
    Motion& m = motion_;
    switch (m.mode) {
    case Mode::Idle:
        return;
    case Mode::Rotate:
        m.velocity = Approach(m.velocity, m.targetVelocity, maxChange);
        m.position += m.velocity * dt;
        break;
    case Mode::Stopping:
        m.velocity = Approach(m.velocity, 0.0, maxChange);
        m.position += m.velocity * dt;
        if (m.velocity == 0.0)
            m.mode = Mode::Idle;
        break;
    case Mode::Move: {
        const double toGo = m.targetPosition - m.position;
        if (std::fabs(toGo) < 0.5 && (maxChange < 0 || std::fabs(m.velocity) <= maxChange)) {
            m.position = m.targetPosition;
            m.velocity = 0.0;
            m.mode = Mode::Idle;
            break;
        }
        const double vmax = std::fabs(static_cast<double>(ParamLocked(kParMaxVelocity)));
        // The fastest speed from which the ramp can still stop at the target.
        const double braking = accel > 0 ? std::sqrt(2.0 * accel * std::fabs(toGo)) : vmax;
        const double wanted = std::copysign(std::min(vmax, braking), toGo);
        m.velocity = Approach(m.velocity, wanted, maxChange);
        const double next = m.position + m.velocity * dt;
        if ((m.targetPosition - next) * toGo <= 0) {  // reached or passed
            m.position = m.targetPosition;
            m.velocity = 0.0;
            m.mode = Mode::Idle;
        } else {
            m.position = next;
        }
        break;
    }
    }
    const int32_t stallSpeed = ParamLocked(kParStopOnStall);
    if (stallSpeed > 0 && std::fabs(m.velocity) >= stallSpeed && LoadWatchLocked(false).flag) {
        // The motor stops where it stalled; the reading that stopped it
        // stays, as the chip measures nothing at standstill.
        m.velocity = 0.0;
        m.mode = Mode::Idle;
        stalled_ = true;
    }
}

TLoadInputs TSimModule::LoadInputsLocked() const
{
    // The velocity the motor turns at, on the ramp too: the chip measures
    // the back EMF of the motor as it is.
    int32_t velocity = 0;
    if (driverEnabled_ && motion_.mode != Mode::Idle)
        velocity = static_cast<int32_t>(std::lround(motion_.velocity));
    TLoadInputs in;
    in.velocity = velocity;
    in.currentScale = ParamLocked(kParCurrentScale);
    in.threshold = ParamLocked(kParLwThreshold);
    in.filter = ParamLocked(kParLwFilter) != 0;
    in.load = load_;
    return in;
}

TLoadWatch TSimModule::LoadWatchLocked(bool withJitter) const
{
    const auto it = overrides_.find(kParLoadWatch);
    if (it != overrides_.end())
        return {it->second, it->second == 0};
    if (stalled_)
        return {0, true};
    const TLoadInputs in = LoadInputsLocked();
    return LoadWatchReading(in, withJitter ? jitter_.Next(in.filter) : 0);
}

int32_t TSimModule::StatusLocked(uint8_t number) const
{
    const auto it = overrides_.find(number);
    if (it != overrides_.end())
        return it->second;

    switch (number) {
    case kParAmpTrim: {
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
    case kParMicroStep: {
        int32_t res = ParamLocked(kParMicroStepRes);
        if (res < 0 || res > 8)
            res = 8;
        const int64_t table = static_cast<int64_t>(std::llround(motion_.position)) * (int64_t{1} << (8 - res));
        return static_cast<int32_t>(((table % 1024) + 1024) % 1024);
    }
    case kParLoadWatch:
        return LoadWatchLocked(true).value;
    case kParLwTstPin:
        return LoadWatchLocked(false).flag ? 1 : 0;
    case kParFlags: {
        int32_t flags = 0;
        if (motion_.velocity == 0.0)
            flags |= kFlagStandStill;
        if (LoadWatchLocked(false).flag)
            flags |= kFlagLoadWatch;
        return flags;
    }
    default:
        return ParamLocked(number);
    }
}

// ---------------------------------------------------------------------------
// Frames

bool TSimModule::Answer(const ModuleCommand& frame, ModuleReply& reply)
{
    if (frame[0] != kSimModuleAddress)
        return false;  // on a shared line, frames for others get no answer

    const uint8_t command = frame[1];
    const uint8_t type = frame[2];
    int32_t value = ReplyValue(frame.data());
    uint8_t status = kSimStatusOk;

    std::lock_guard<std::mutex> lock(mutex_);
    AdvanceLocked(NowNs());
    Motion& m = motion_;
    if (FrameChecksum(frame.data()) != frame[8]) {
        status = kSimStatusBadChecksum;
        value = 0;
    } else if (frame[3] != kMotor) {
        status = kSimStatusBadValue;
    } else {
        switch (command) {
        case kCmdRotate:
            m.mode = Mode::Rotate;
            m.targetVelocity = value;
            stalled_ = false;
            break;
        case kCmdStop:
            if (m.mode != Mode::Idle)
                m.mode = Mode::Stopping;
            break;
        case kCmdMove:
            if (type == kMoveAbsolute || type == kMoveRelative) {
                int64_t target = value;
                if (type == kMoveRelative)
                    target += std::llround(m.position);
                target = std::clamp<int64_t>(target, std::numeric_limits<int32_t>::min(),
                                             std::numeric_limits<int32_t>::max());
                m.mode = Mode::Move;
                m.targetPosition = static_cast<double>(target);
                stalled_ = false;
            } else {
                status = kSimStatusBadType;
            }
            break;
        case kCmdSetParameter:
            if (IsStatusNumber(type))
                status = kSimStatusBadType;  // read-only
            else
                params_[type] = value;
            break;
        case kCmdGetParameter:
            value = IsStatusNumber(type) ? StatusLocked(type) : ParamLocked(type);
            break;
        case kCmdDriverStage:
            if (value == 0 || value == 1) {
                driverEnabled_ = value == 1;
                if (!driverEnabled_)
                    m.velocity = 0.0;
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
    return true;
}

bool TSimModule::WriteAll(const uint8_t* data, size_t n)
{
    std::lock_guard<std::mutex> io(ioMutex_);
    while (n > 0) {
        if (master_ < 0)
            return false;
        const ssize_t done = ::write(master_, data, n);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;  // nobody reads the replies (EAGAIN) or the line is gone
        }
        data += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

bool TSimModule::SleepUntil(int64_t deadlineNs, bool compensate)
{
    // A timer wake-up comes some tens of microseconds late, as much as a
    // few bytes on the line; on the wire's clock aim that much early. The
    // estimate follows the median of the lateness seen, so half of the
    // pieces go out a little early and half a little late.
    const int64_t aim = compensate ? deadlineNs - wakeLateNs_ : deadlineNs;
    int64_t now = NowNs();
    if (aim <= now)
        return true;
    while (now < aim) {
        const int64_t left = aim - now;
        pollfd pfd{stopFd_, POLLIN, 0};
        const timespec ts{static_cast<time_t>(left / kNsPerSecond), static_cast<long>(left % kNsPerSecond)};
        if (ppoll(&pfd, 1, &ts, nullptr) > 0)
            return false;
        now = NowNs();
    }
    if (compensate) {
        wakeLateNs_ += (now - aim > wakeLateNs_) ? kLateStepNs : -kLateStepNs;
        wakeLateNs_ = std::clamp<int64_t>(wakeLateNs_, 0, kMaxLateNs);
    }
    return true;
}

void TSimModule::SendReply(const ModuleReply& reply, int64_t fromNs, bool wire)
{
    QByteArray noise;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        noise = replyNoise_;
        for (int i = 0; i < randomNoiseLength_; ++i)
            noise.append(static_cast<char>(randomNoise_() & 0xFFu));
    }
    std::vector<uint8_t> out(noise.begin(), noise.end());
    out.insert(out.end(), reply.begin(), reply.end());
    if (double_)
        out.insert(out.end(), reply.begin(), reply.end());
    const bool split = split_;
    const int64_t base = fromNs;
    const int64_t gap = splitGapMs_ * kNsPerMs;

    // The reply goes out in pieces (two when split, else one); on the wire
    // each piece is handed over once its last byte has crossed, the way a
    // USB serial adapter passes received bytes on in packets.
    std::vector<size_t> ends;
    if (split)
        ends.push_back(static_cast<size_t>(noise.size()) + 4);
    ends.push_back(out.size());
    size_t from = 0;
    for (size_t end : ends) {
        int64_t due = base;
        if (wire)
            due += WireByteEndNs(static_cast<int64_t>(end) - 1);
        if (split && from > 0)
            due += gap;
        if (!SleepUntil(due, wire) || !WriteAll(out.data() + from, end - from))
            return;
        from = end;
    }
}

void TSimModule::HandleFrame(const ModuleCommand& frame, int64_t frameStartNs)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (recordFrames_) {
            if (frames_.size() >= kMaxRecordedFrames)
                frames_.pop_front();
            frames_.push_back(frame);
        }
    }
    framesChanged_.notify_all();
    if (silent_)
        return;

    ModuleReply reply{};
    if (!Answer(frame, reply))
        return;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (dropArmed_ && frame[1] == dropCommand_ && frame[2] == dropType_) {
            dropArmed_ = false;
            return;
        }
        if (holdArmed_ && frame[1] == holdCommand_ && frame[2] == holdType_) {
            holdArmed_ = false;
            holding_ = true;
            holdChanged_.notify_all();
            holdChanged_.wait(lock, [&] { return !holding_ || stopping_; });
            if (stopping_)
                return;
        }
    }
    // The reply starts once the request's last byte is in (on the wire's
    // clock), or now; the module's own delay comes on top. One sleep per
    // reply piece: every timer wake-up costs precision.
    const bool wire = wire_;
    const int64_t now = NowNs();
    int64_t replyFrom = wire ? frameStartNs + WireByteEndNs(kFrameSize - 1) : now;
    if (const int delay = delayMs_; delay > 0)
        replyFrom = std::max(replyFrom, now) + delay * kNsPerMs;
    SendReply(reply, replyFrom, wire);
}

void TSimModule::Run()
{
    // Wire timing needs wake-ups within microseconds, not the default 50 us slack.
    prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);

    std::vector<uint8_t> pending;
    int64_t frameStartNs = 0;
    uint8_t buffer[256];
    for (;;) {
        int timeoutMs = -1;
        if (!pending.empty()) {
            const int64_t left = frameStartNs + kResyncNs - NowNs();
            timeoutMs = static_cast<int>(std::max<int64_t>(0, left / kNsPerMs + 1));
        }
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {master_, POLLIN, 0}};
        const int r = ::poll(fds, 2, timeoutMs);
        if (r < 0 && errno != EINTR)
            return;
        if (fds[0].revents)
            return;
        if (r == 0 && !pending.empty() && NowNs() - frameStartNs >= kResyncNs) {
            pending.clear();
            continue;
        }
        if (fds[1].revents & POLLIN) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                if (pending.empty())
                    frameStartNs = NowNs();
                pending.insert(pending.end(), buffer, buffer + n);
            }
        } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // No reader on the other side: wait for the stop signal rather than spin.
            pollfd stop{stopFd_, POLLIN, 0};
            if (::poll(&stop, 1, 100) > 0)
                return;
            continue;
        }
        while (pending.size() >= static_cast<size_t>(kFrameSize)) {
            ModuleCommand frame{};
            std::copy_n(pending.begin(), kFrameSize, frame.begin());
            pending.erase(pending.begin(), pending.begin() + kFrameSize);
            HandleFrame(frame, frameStartNs);
            frameStartNs = NowNs();  // what is left arrived while we were busy
        }
    }
}
