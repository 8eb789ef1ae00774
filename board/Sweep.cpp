#include "board/Sweep.h"

#include <algorithm>

#include "board/Board.h"
#include "link/ModuleParameters.h"

namespace {

TMotionValues RotateAt(const TSweepPlan& plan, std::int32_t velocity)
{
    // Stop on stall stays off: the sweep is there to find where it should be.
    return TMotionValues(plan.acceleration, velocity, 0, 0);
}

} // namespace

TSweepRun::TSweepRun(TBoard& board, const TSweepPlan& plan)
    : board_(&board), plan_(plan)
{
    CheckSweepPlan(plan_);
    if (!board.IsOpen())
        throw ENotOpen();
    velocities_ = SweepVelocities(plan_);
    stops_ = board.StopsSent();
    board_->sweeps_.push_back(this);
}

TSweepRun::~TSweepRun()
{
    if (!board_)
        return;
    StopOnWayOut();
    auto& runs = board_->sweeps_;
    runs.erase(std::remove(runs.begin(), runs.end(), this), runs.end());
}

void TSweepRun::StopOnWayOut() noexcept
{
    if (!turning_ || !board_)
        return;
    // Whether it got through or not, there is nothing more this run can do.
    turning_ = false;
    finished_ = true;
    stopFailed_ = !board_->StopQuietly(RotateAt(plan_, 0));
    if (!stopFailed_)
        Commanded(0);
}

bool TSweepRun::Abandon() noexcept
{
    if (turning_ && !board_)
        return false;
    StopOnWayOut();
    return !stopFailed_;
}

void TSweepRun::Commanded(std::int32_t velocity)
{
    if (!OnVelocity)
        return;
    try {
        OnVelocity(velocity);
    } catch (...) {
    }
}

bool TSweepRun::Next(TSweepRow& row, const std::function<bool()>& keepGoing)
{
    if (!board_)
        throw ENotOpen();
    if (finished_ || done_ >= Total())
        return false;
    if (done_ == 0)
        clock_.start();
    // Someone else's Stop has stopped the motor: nothing more goes out.
    const auto stopped = [&] {
        if (board_->StopsSent() == stops_)
            return false;
        turning_ = false;
        return true;
    };
    const auto guard = [&] {
        if (stopped() || (keepGoing && !keepGoing()))
            throw ESweepCancelled();
    };
    const std::int32_t velocity = velocities_[static_cast<std::size_t>(done_)];
    try {
        guard();
        turning_ = true;
        board_->Rotate(RotateAt(plan_, velocity));
        guard();
        Commanded(velocity);
        if (!board_->Pause(plan_.settleMs, [&] { return !stopped() && (!keepGoing || keepGoing()); }))
            throw ESweepCancelled();
        std::vector<TSweepSample> samples;
        samples.reserve(static_cast<std::size_t>(plan_.samples));
        for (int i = 0; i < plan_.samples; ++i) {
            TSweepSample s;
            guard();
            s.loadWatch = board_->GetParameter(kParLoadWatch);
            guard();
            s.ampTrim = board_->GetParameter(kParAmpTrim);
            guard();
            s.flags = board_->GetParameter(kParFlags);
            samples.push_back(s);
        }
        row = SummariseSweepStep(velocity, samples);
        ++done_;
        // Measured whole; a Stop after its last read ends the run all the same.
        if (stopped())
            finished_ = true;
        else if (done_ == Total())
            Finish();
    } catch (const EMotionStopped&) {
        stopped();
        StopOnWayOut();
        throw ESweepCancelled();
    } catch (...) {
        stopped();
        StopOnWayOut();
        throw;
    }
    return true;
}

void TSweepRun::Finish()
{
    finished_ = true;
    if (!turning_ || !board_)
        return;
    // A stop that fails is not tried again on the way out.
    turning_ = false;
    board_->Stop(RotateAt(plan_, 0));
    Commanded(0);
}

double TSweepRun::SecondsLeft() const
{
    return SweepSecondsLeft(plan_, done_, done_ > 0 ? double(clock_.elapsed()) : 0.0);
}

void RunSweep(TBoard& board, const TSweepPlan& plan, const std::function<void(const TSweepRow&)>& onRow,
              const std::function<bool()>& keepGoing)
{
    TSweepRun run(board, plan);
    TSweepRow row;
    while (run.Next(row, keepGoing)) {
        if (onRow)
            onRow(row);
    }
}
