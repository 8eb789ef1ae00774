#pragma once

// A loadWatch sweep on a board: at each velocity of the plan, the Rotate
// button's frames (acceleration, stop on stall 0, rotate at the velocity),
// a wait for the ramp to reach it and then the settle time, then `samples`
// readings of loadWatch (206), ampTrim (180) and the flags (208), summed up
// in one row. The motor is stopped with the Stop button's frames
// (acceleration, stop) after the last velocity, and the run ends once it
// stands still; on every way out (a cancel, a failure, an interrupt, the
// run's destruction, the board's Close outside a wait) it is stopped without
// waiting.
// A port that is gone or closed cannot be stopped any more.
//
// The window runs one Next() per board action, the command line and Python
// loop over it; RunSweep is the loop for callers that need no more.

#include <QElapsedTimer>

#include <functional>
#include <vector>

#include "board/SweepPlan.h"
#include "base/Failures.h"

class TBoard;

// `keepGoing` said no: the motor has been stopped.
class ESweepCancelled : public ESilentAbort
{
public:
    const char* what() const noexcept override { return "The sweep was cancelled."; }
};

class TSweepRun
{
public:
    // Checks the plan (std::invalid_argument) and the port (ENotOpen);
    // sends nothing.
    TSweepRun(TBoard& board, const TSweepPlan& plan);
    // Stops a motor the run may have left turning; never raises. A run may
    // outlive its board: the board stops it as it goes.
    ~TSweepRun();
    TSweepRun(const TSweepRun&) = delete;
    TSweepRun& operator=(const TSweepRun&) = delete;

    // Measures the next velocity into `row`; after the last one the motor is
    // stopped before this returns. A Stop sent on the board meanwhile (the
    // Stop button's, sent first) ends the run: ESweepCancelled, nothing more
    // is sent. False, with nothing sent, once all are
    // done. `keepGoing` is asked before each exchange and during the settle
    // wait; when it says no the motor is stopped and ESweepCancelled raised.
    // Any failure (the board's kinds) stops the motor before it leaves.
    bool Next(TSweepRow& row, const std::function<bool()>& keepGoing = nullptr);

    // Ends the run with the Stop frames, then reads the flags (208) until
    // the motor stands still, for at most the ramp down plus
    // kSweepStandstillSlackMs; raises as TBoard::Stop does. `keepGoing`
    // saying no ends the wait early.
    void Finish(const std::function<bool()>& keepGoing = nullptr);
    // Stops a motor the run may have left turning, as its destruction
    // does; never raises. False when the motor may turn on: its stop could
    // not go out (the port is gone) or got no reply.
    bool Abandon() noexcept;

    // Told each velocity the run commands as it goes out, 0 once stopped.
    std::function<void(std::int32_t velocity)> OnVelocity;

    const TSweepPlan& Plan() const { return plan_; }
    const std::vector<std::int32_t>& Velocities() const { return velocities_; }
    int Done() const { return done_; }
    int Total() const { return static_cast<int>(velocities_.size()); }
    bool Finished() const { return finished_; }
    // An estimate from the steps done so far.
    double SecondsLeft() const;

private:
    friend class TBoard;  // closing the port stops a run first
    void StopOnWayOut() noexcept;
    void WaitStandstill(std::int32_t velocity, const std::function<bool()>& keepGoing);
    void Commanded(std::int32_t velocity);

    TBoard* board_;  // none once the board has gone
    TSweepPlan plan_;
    std::vector<std::int32_t> velocities_;
    int done_ = 0;
    bool turning_ = false;   // a rotate may have gone out since the last stop
    bool finished_ = false;
    std::uint64_t stops_ = 0;  // the board's Stop count when the run began
    bool stopFailed_ = false;  // the last stop due could not go out
    QElapsedTimer clock_;
};

// All of the plan's velocities, `onRow` called with each row as it is
// measured; the motor stopped on every way out.
void RunSweep(TBoard& board, const TSweepPlan& plan, const std::function<void(const TSweepRow&)>& onRow,
              const std::function<bool()>& keepGoing = nullptr);
