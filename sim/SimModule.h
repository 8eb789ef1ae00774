#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "link/Frame.h"
#include "sim/SimModel.h"
#include "sim/SimTerminal.h"

// A stand-in for the evaluation module behind a pseudo-terminal. This is
// its line: a worker thread takes each 9-byte frame written to the
// terminal's device, has the model (TSimModel: the parameter store, the
// status values, the motor) answer it, and sends the 9-byte reply as the
// faults below shape it. Every public operation is thread-safe.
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

    // The model's parameter store: see TSimModel.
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
    // The motor behaviour, by its name in SimMotorKinds (sim/SimMotors.h).
    bool SetMotor(const QString& name);

    int32_t ActualPosition() const;
    int32_t ActualVelocity() const;
    bool DriverEnabled() const;

private:
    void Run();
    void HandleFrame(const ModuleCommand& frame, int64_t frameStartNs);
    void SendReply(const ModuleReply& reply, int64_t fromNs, bool wire);
    bool WriteAll(const uint8_t* data, size_t n);
    bool SleepUntil(int64_t deadlineNs, bool compensate = false);  // false when asked to stop
    void StopWorker();

    TSimModel model_;
    TSimTerminal terminal_;

    mutable std::mutex mutex_;  // the frames, the hold and the drop, the noise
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
    std::deque<ModuleCommand> frames_;
    bool recordFrames_ = true;

    std::atomic<bool> silent_{false};
    std::atomic<bool> split_{false};
    std::atomic<bool> double_{false};
    std::atomic<int> delayMs_{0};
    std::atomic<int> splitGapMs_{20};
    std::atomic<bool> wire_{false};
    QByteArray replyNoise_;  // guarded by mutex_
    int randomNoiseLength_ = 0;  // guarded by mutex_
    std::mt19937 randomNoise_;   // guarded by mutex_

    QString devicePath_;         // guarded by mutex_
    std::vector<QString> links_;  // guarded by mutex_
    std::thread worker_;
    int64_t wakeLateNs_ = 0;  // worker only
};
