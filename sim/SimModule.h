#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "link/Frame.h"
#include "sim/LoadModel.h"

// Reply status codes of the simulated module.
inline constexpr uint8_t kSimStatusOk = 100;
inline constexpr uint8_t kSimStatusBadChecksum = 1;
inline constexpr uint8_t kSimStatusBadCommand = 2;
inline constexpr uint8_t kSimStatusBadType = 3;
inline constexpr uint8_t kSimStatusBadValue = 4;

// Addresses in the reply: the host's, then the module's own.
inline constexpr uint8_t kSimHostAddress = 2;
inline constexpr uint8_t kSimModuleAddress = 1;

// Bits of the flag byte (parameter 208).
inline constexpr int32_t kFlagStandStill = 0x80;
inline constexpr int32_t kFlagLoadWatch = 0x01;

// A stand-in for the evaluation module behind a pseudo-terminal. A worker
// thread answers each 9-byte frame written to the terminal's device with
// one 9-byte reply, keeps a parameter store, runs a step generator and
// reports plausible status values. Every public operation is thread-safe.
class TSimModule
{
public:
    TSimModule();
    ~TSimModule();
    TSimModule(const TSimModule&) = delete;
    TSimModule& operator=(const TSimModule&) = delete;

    bool Start(QString* error = nullptr);
    void Stop();  // also removes the links made by CreateLink
    bool Running() const;

    QString DevicePath() const;  // the terminal's device (slave side)
    bool CreateLink(const QString& path);

    // The parameter store. The status values (monitor/StatusTable.h) are
    // computed, not stored: Parameter gives their live value, and a frame
    // that sets one is refused; OverrideStatus pins one for a test.
    void SetParameter(uint8_t number, int32_t value);
    int32_t Parameter(uint8_t number) const;

    // Freezes what a get of `number` answers, for status values in tests.
    void OverrideStatus(uint8_t number, int32_t value);
    void ClearOverrides();

    std::vector<ModuleCommand> Frames() const;  // every frame received, in order
    void ClearFrames();
    bool WaitForFrames(size_t n, int timeoutMs);
    void SetRecordFrames(bool on);  // a long-running simulator keeps no log

    // Faults.
    void SetSilent(bool on);          // read frames, never answer
    void SetSplitReplies(bool on);    // 4 bytes, a short gap, then 5
    void SetSplitGapMs(int ms);       // 20 unless set
    void SetDoubleReplies(bool on);   // the reply twice in one burst
    void SetReplyDelayMs(int ms);
    void SetWireTiming(bool on);      // 115200 baud, 10 bits a byte, both ways
    // Stray bytes sent just before each reply, in the same burst (a noisy
    // line, a boot banner); empty for none. With split replies the first
    // piece is the noise and the reply's first four bytes.
    void SetNoiseBeforeReplies(const QByteArray& noise);
    // As many fresh random bytes before each reply, after the fixed noise;
    // the same seed gives the same bytes.
    void SetRandomNoiseBeforeReplies(int length, uint32_t seed = 1);
    void ClosePeer();                 // close the master side: an unplug
    // Keeps the reply to the next frame with this command and type byte back
    // until ReleaseReply, so a test can act while the tool waits for it.
    void HoldReplyTo(uint8_t command, uint8_t type);
    bool WaitReplyHeld(int timeoutMs);  // the frame is in and its reply held
    void ReleaseReply();                // a hold armed meanwhile stays armed
    // Leaves the next frame with this command and type byte unanswered (a
    // reply lost on the line); the frames after it are answered again.
    void DropReplyTo(uint8_t command, uint8_t type);
    void InjectBytes(const QByteArray& bytes);  // unsolicited bytes to the host

    // The motor's mechanical load in percent of what full current holds at
    // standstill (0 to kMaxLoad; 0 unless set), and the seed of the
    // loadWatch jitter: see LoadModel.h.
    void SetLoad(double percent);
    double Load() const;
    void SetSeed(uint32_t seed);

    int32_t ActualPosition() const;
    int32_t ActualVelocity() const;
    bool DriverEnabled() const;

private:
    enum class Mode { Idle, Rotate, Move, Stopping };

    struct Motion {
        Mode mode = Mode::Idle;
        double position = 0.0;      // microsteps
        double velocity = 0.0;      // microsteps per second
        double targetVelocity = 0.0;
        double targetPosition = 0.0;
        int64_t updatedNs = 0;
    };

    void Run();
    void HandleFrame(const ModuleCommand& frame, int64_t frameStartNs);
    bool Answer(const ModuleCommand& frame, ModuleReply& reply);  // false: not for us
    void SendReply(const ModuleReply& reply, int64_t fromNs, bool wire);
    bool WriteAll(const uint8_t* data, size_t n);
    bool SleepUntil(int64_t deadlineNs, bool compensate = false);  // false when asked to stop
    void StopWorker();
    void ClosePorts();

    // Callers hold mutex_. The motion is brought up to date lazily, when
    // someone asks, so an idle simulator costs nothing.
    void AdvanceLocked(int64_t nowNs) const;
    void StepLocked(double dt) const;
    int32_t StatusLocked(uint8_t number) const;
    TLoadInputs LoadInputsLocked() const;
    // The reading of 206 draws one jitter; the flag, the pin and ampTrim
    // follow the reading without noise, so they never depend on how often
    // someone asked.
    TLoadWatch LoadWatchLocked(bool withJitter) const;
    int32_t ParamLocked(uint8_t number) const;
    static bool IsStatusNumber(uint8_t number);

    mutable std::mutex mutex_;
    std::condition_variable framesChanged_;
    std::condition_variable holdChanged_;
    bool holdArmed_ = false;
    uint8_t holdCommand_ = 0;
    uint8_t holdType_ = 0;
    bool holding_ = false;
    bool dropArmed_ = false;
    uint8_t dropCommand_ = 0;
    uint8_t dropType_ = 0;
    bool stopping_ = false;
    std::map<uint8_t, int32_t> params_;
    std::map<uint8_t, int32_t> overrides_;
    std::deque<ModuleCommand> frames_;
    bool recordFrames_ = true;
    mutable Motion motion_;
    bool driverEnabled_ = true;
    mutable bool stalled_ = false;  // stop on stall stopped the motor; reads 0 with the flag until the next move
    mutable TLoadJitter jitter_;
    double load_ = 0.0;

    std::atomic<bool> silent_{false};
    std::atomic<bool> split_{false};
    std::atomic<bool> double_{false};
    std::atomic<int> delayMs_{0};
    std::atomic<int> splitGapMs_{20};
    std::atomic<bool> wire_{false};
    QByteArray replyNoise_;  // guarded by mutex_
    int randomNoiseLength_ = 0;  // guarded by mutex_
    std::mt19937 randomNoise_;   // guarded by mutex_

    int master_ = -1;
    int slaveKeeper_ = -1;
    int stopFd_ = -1;
    QString devicePath_;
    std::vector<QString> links_;
    std::thread worker_;
    std::mutex ioMutex_;  // one writer on the master at a time
    int64_t wakeLateNs_ = 0;  // worker only
};
