#include "sim/SimModule.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace {

constexpr int64_t kNsPerMs = 1'000'000;
constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kWireBitsPerByte = 10;
constexpr int64_t kWireBaud = 115200;
// A frame that stays incomplete this long is dropped, so that stray bytes
// cannot shift every later frame.
constexpr int64_t kResyncNs = 100 * kNsPerMs;
constexpr size_t kMaxRecordedFrames = 1'000'000;
constexpr int64_t kLateStepNs = 2'000;
constexpr int64_t kMaxLateNs = 200'000;
// With nobody on the tool's side, a look for the stop this often.
constexpr int kHungUpLookMs = 100;

int64_t NowNs()
{
    return SimNowNs();
}

// Time at which byte `index` (from 0) of a burst has fully crossed the wire.
int64_t WireByteEndNs(int64_t index)
{
    return (index + 1) * kWireBitsPerByte * kNsPerSecond / kWireBaud;
}

}  // namespace

TSimModule::TSimModule() = default;

TSimModule::~TSimModule()
{
    Stop();
}

bool TSimModule::Start(QString* error)
{
    Stop();
    if (!terminal_.Open(error))
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        devicePath_ = terminal_.DevicePath();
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
    terminal_.Wake();
    worker_.join();
}

void TSimModule::Stop()
{
    StopWorker();
    terminal_.Close();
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
    terminal_.Close();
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
    if (!TSimTerminal::MakeLink(device, path))
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    links_.push_back(path);
    return true;
}

// ---------------------------------------------------------------------------
// The model

void TSimModule::SetParameter(uint8_t number, int32_t value) { model_.SetParameter(number, value); }
int32_t TSimModule::Parameter(uint8_t number) const { return model_.Parameter(number); }
void TSimModule::OverrideStatus(uint8_t number, int32_t value) { model_.OverrideStatus(number, value); }
void TSimModule::ClearOverrides() { model_.ClearOverrides(); }
void TSimModule::SetLoad(double percent) { model_.SetLoad(percent); }
double TSimModule::Load() const { return model_.Load(); }
void TSimModule::SetSeed(uint32_t seed) { model_.SetSeed(seed); }
bool TSimModule::SetMotor(const QString& name) { return model_.SetMotor(name); }
int32_t TSimModule::ActualPosition() const { return model_.ActualPosition(); }
int32_t TSimModule::ActualVelocity() const { return model_.ActualVelocity(); }
bool TSimModule::DriverEnabled() const { return model_.DriverEnabled(); }

// ---------------------------------------------------------------------------
// Test hooks and faults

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

// ---------------------------------------------------------------------------
// Frames

bool TSimModule::WriteAll(const uint8_t* data, size_t n)
{
    return terminal_.WriteAll(data, n);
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
        if (!terminal_.Sleep(aim - now))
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
    if (!model_.Answer(frame, reply))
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
    TSimTerminal::SharpenTimers();

    std::vector<uint8_t> pending;
    int64_t frameStartNs = 0;
    uint8_t buffer[256];
    for (;;) {
        int timeoutMs = -1;
        if (!pending.empty()) {
            const int64_t left = frameStartNs + kResyncNs - NowNs();
            timeoutMs = static_cast<int>(std::max<int64_t>(0, left / kNsPerMs + 1));
        }
        switch (terminal_.WaitReadable(timeoutMs)) {
        case TSimTerminal::TWait::Woken:
        case TSimTerminal::TWait::Failed:
            return;
        case TSimTerminal::TWait::Timeout:
            if (!pending.empty() && NowNs() - frameStartNs >= kResyncNs)
                pending.clear();
            continue;
        case TSimTerminal::TWait::HungUp:
            // No reader on the other side: wait for the stop rather than spin.
            if (!terminal_.Sleep(kHungUpLookMs * kNsPerMs))
                return;
            continue;
        case TSimTerminal::TWait::Readable:
            break;
        }
        if (const size_t n = terminal_.Read(buffer, sizeof buffer); n > 0) {
            if (pending.empty())
                frameStartNs = NowNs();
            pending.insert(pending.end(), buffer, buffer + n);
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
