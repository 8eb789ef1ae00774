#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "link/Frame.h"
#include "monitor/StatusTable.h"
#include "sim/LoadModel.h"
#include "sim/SimMotor.h"

// Reply status codes of the simulated module.
inline constexpr uint8_t kSimStatusOk = 100;
inline constexpr uint8_t kSimStatusBadChecksum = 1;
inline constexpr uint8_t kSimStatusBadCommand = 2;
inline constexpr uint8_t kSimStatusBadType = 3;
inline constexpr uint8_t kSimStatusBadValue = 4;

// Addresses in the reply: the host's, then the module's own.
inline constexpr uint8_t kSimHostAddress = 2;
inline constexpr uint8_t kSimModuleAddress = 1;

// Bits of the flag byte (the status table's Flags value).
inline constexpr int32_t kFlagStandStill = 0x80;
inline constexpr int32_t kFlagLoadWatch = 0x01;

// The simulator's clock, in nanoseconds.
int64_t SimNowNs();

// What the simulated module is, apart from its line: the parameter store,
// the status values (monitor/StatusTable.h) computed from the motor and the
// load, and a reply to each frame. The motor runs lazily, brought up to date
// whenever someone asks, so an idle module costs nothing. Thread-safe.
class TSimModel : private TMotorSurroundings
{
public:
    TSimModel();  // a module fresh from power-up, with the first motor of SimMotorKinds
    ~TSimModel();
    TSimModel(const TSimModel&) = delete;
    TSimModel& operator=(const TSimModel&) = delete;

    // The reply to `frame`; false for a frame to another address, which
    // gets none.
    bool Answer(const ModuleCommand& frame, ModuleReply& reply);

    // The status values are computed, not stored: Parameter gives their
    // live value, and a frame that sets one is refused; OverrideStatus pins
    // one for a test.
    void SetParameter(uint8_t number, int32_t value);
    int32_t Parameter(uint8_t number) const;
    void OverrideStatus(uint8_t number, int32_t value);
    void ClearOverrides();

    void SetLoad(double percent);
    double Load() const;
    void SetSeed(uint32_t seed);
    // Another motor behaviour by its name in SimMotorKinds, standing at
    // position 0; false for an unknown name.
    bool SetMotor(const QString& name);

    int32_t ActualPosition() const;
    int32_t ActualVelocity() const;
    bool DriverEnabled() const;

private:
    // Callers hold mutex_.
    void AdvanceLocked(int64_t nowNs) const;
    int32_t ParamLocked(uint8_t number) const;
    int32_t StatusLocked(uint8_t number) const;
    int32_t AnswerLocked(StatusValue value) const;
    TLoadInputs LoadInputsLocked() const;
    // The reading of the load watch draws one jitter; the flag, the pin and
    // ampTrim follow the reading without noise, so they never depend on how
    // often someone asked.
    TLoadWatch LoadWatchLocked(bool withJitter) const;

    // What the motor sees, with mutex_ held.
    std::int32_t Setting(std::uint8_t number) const override;
    bool StallFlag() const override;

    mutable std::mutex mutex_;
    std::map<uint8_t, int32_t> params_;
    std::map<uint8_t, int32_t> overrides_;
    std::unique_ptr<TSimMotor> motor_;
    mutable int64_t updatedNs_ = 0;
    bool driverEnabled_ = true;
    mutable bool stalled_ = false;  // stop on stall stopped the motor; reads 0 with the flag until the next move
    mutable TLoadJitter jitter_;
    double load_ = 0.0;
};
