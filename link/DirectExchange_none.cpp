// The direct exchange where this build knows no serial device: no port
// opens (link/serial/async32_none.cpp), so every exchange ends as one with
// a lost port, and a pause only sleeps.

#include "link/DirectExchange.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// A cancel is seen at the next look, this often.
constexpr int kSliceMs = 25;

} // namespace

TDirectExchange::TDirectExchange(TComm32& comm)
    : comm_(comm)
{
}

TDirectExchange::~TDirectExchange() = default;

void TDirectExchange::Cancel()
{
    if (busy_.load() || pausing_.load())
        endRequest_.store(static_cast<int>(TWake::Cancelled));
}

void TDirectExchange::EndWaitDeviceLost()
{
    gone_ = true;
    if (busy_.load() || pausing_.load())
        endRequest_.store(static_cast<int>(TWake::Lost));
}

bool TDirectExchange::ExecuteCommand(uint16_t, uint8_t command, uint8_t type, uint8_t, int32_t, bool, bool fail)
{
    if (busy_.load() || pausing_.load())
        throw std::logic_error("A module command was started while another one waits for its reply.");
    ReplyReady = false;
    NoiseSkipped = 0;
    return Finish(TReplyEnd::Lost, command, type, fail);
}

void TDirectExchange::WaitOutAbandoned()
{
}

TExchange::TPauseEnd TDirectExchange::Pause(int ms, const std::function<TWaitVerdict()>&)
{
    if (busy_.load() || pausing_.load())
        throw std::logic_error("A pause was started while the module's line is in use.");
    endRequest_ = 0;
    pausing_ = true;
    const uint32_t start = TickCount();
    const uint32_t limit = static_cast<uint32_t>(std::max(ms, 0));
    TPauseEnd end = TPauseEnd::Time;
    for (uint32_t elapsed = 0; elapsed < limit; elapsed = TickDiffAbs(TickCount(), start)) {
        if (const int request = endRequest_.load()) {
            end = request == static_cast<int>(TWake::Lost) ? TPauseEnd::Lost : TPauseEnd::Cancelled;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(kSliceMs, limit - elapsed)));
    }
    pausing_ = false;
    return end;
}
