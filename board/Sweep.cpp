#include "board/Sweep.h"

#include <algorithm>
#include <limits>

#include "board/Board.h"
#include "link/ModuleParameters.h"
#include "motion/StopAcceleration.h"

namespace {

// Bit 7 of the flags (208): the motor stands still.
constexpr std::int32_t kFlagBitStandstill = 0x80;
constexpr long long kStandstillPollMs = 50;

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
        const std::int32_t before = board_->ActualVelocity();
        turning_ = true;
        board_->Rotate(RotateAt(plan_, velocity));
        guard();
        Commanded(velocity);
        // Readings on the ramp would measure another velocity.
        const long long waitMs =
            static_cast<long long>(SweepRampMs(before, velocity, plan_.acceleration)) + plan_.settleMs;
        if (!board_->Pause(static_cast<int>(std::min<long long>(waitMs, std::numeric_limits<int>::max())),
                           [&] { return !stopped() && (!keepGoing || keepGoing()); }))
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
            Finish(keepGoing);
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

void TSweepRun::Finish(const std::function<bool()>& keepGoing)
{
    finished_ = true;
    if (!turning_ || !board_)
        return;
    const std::int32_t velocity = board_->ActualVelocity();
    // A stop that fails is not tried again on the way out; the stop goes
    // out even when the deceleration's write before it fails.
    turning_ = false;
    board_->StopWhatever(RotateAt(plan_, 0));
    Commanded(0);
    WaitStandstill(velocity, keepGoing);
}

void TSweepRun::WaitStandstill(std::int32_t velocity, const std::function<bool()>& keepGoing)
{
    // The caller may move on (or close the port) as soon as this returns:
    // the motor must have come to rest by then, or been given its time.
    const long long limitMs =
        static_cast<long long>(SweepRampMs(velocity, 0, StopAcceleration(plan_.acceleration))) + kSweepStandstillSlackMs;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (keepGoing && !keepGoing())
            return;
        if (board_->GetParameter(kParFlags) & kFlagBitStandstill)
            return;
        const long long left = limitMs - clock.elapsed();
        if (left <= 0)
            return;
        if (!board_->Pause(static_cast<int>(std::min<long long>(left, kStandstillPollMs)), keepGoing))
            return;
    }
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
