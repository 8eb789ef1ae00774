// Exchange figures against the in-process simulated module with the wire
// timing of a real line. The bare wire time (1.5625 ms for 18 bytes at
// 115200 baud) is out of reach for any client behind a pseudo-terminal and
// a simulator, so the fair floor is a plain blocking client on the same link
// in the same run; the two take turns, round by round.

#include <memory>
#include <stdexcept>

#include "bench/Bench.h"
#include "bench/FloorClient.h"
#include "link/ModuleExchange.h"
#include "link/serial/async32.h"
#include "sim/SimModule.h"

namespace {

constexpr double kWireRoundTripMs = 1.5625;  // 2 x 9 bytes x 10 bits / 115200
constexpr int kWarmUp = 40;  // also lets the simulator settle its wake-up estimate
constexpr int kRoundTrips = 300;  // per client and round
constexpr int kSlowReplies = 4;
constexpr int kSlowReplyDelayMs = 250;

uint8_t Parameter(int i)
{
    return static_cast<uint8_t>(i % 2 ? 162 : 206);
}

// Our side: the serial component and the exchange, open only during its
// turn, since both clients cannot read the one terminal at the same time.
struct TOurClient
{
    TComm32 comm;
    std::unique_ptr<TModuleExchange> exchange;

    explicit TOurClient(const QString& device)
    {
        comm.SetDeviceName(device);
        comm.SetBaudRate(cbr115200);
        comm.SetMonitorEvents(EventSet(evRxChar));
        comm.SetFlowControl(fcNone);
        comm.Open();
        if (!comm.Enabled())
            throw std::runtime_error("cannot open " + device.toStdString());
        exchange = std::make_unique<TModuleExchange>(comm);
    }
    ~TOurClient()
    {
        exchange.reset();
        comm.Close();
    }
    bool Get(uint8_t number, bool fail = true)
    {
        return exchange->ExecuteCommand(kModuleAddress, kCmdGetParameter, number, kMotor, 0, true, fail);
    }
};

template <typename Get>
std::vector<double> TimeRoundTrips(Get get)
{
    for (int i = 0; i < kWarmUp; ++i)
        get(Parameter(i));
    std::vector<double> ms;
    ms.reserve(kRoundTrips);
    for (int i = 0; i < kRoundTrips; ++i) {
        const double t0 = BenchWallSeconds();
        get(Parameter(i));
        ms.push_back((BenchWallSeconds() - t0) * 1000.0);
    }
    return ms;
}

std::vector<TBenchFigure> ExchangeFigures()
{
    TSimModule sim;
    QString error;
    if (!sim.Start(&error))
        throw std::runtime_error("simulated module: " + error.toStdString());
    sim.SetRecordFrames(false);
    sim.SetWireTiming(true);

    std::vector<double> ours, floorPerRound, oursPerRound, ratioPerRound;
    for (int round = 0; round < BenchRounds(); ++round) {
        std::vector<double> floorMs;
        {
            TFloorClient floor(sim.DevicePath());
            floorMs = TimeRoundTrips([&](uint8_t p) { floor.Get(p); });
        }
        std::vector<double> ourMs;
        {
            TOurClient client(sim.DevicePath());
            ourMs = TimeRoundTrips([&](uint8_t p) { client.Get(p); });
        }
        ours.insert(ours.end(), ourMs.begin(), ourMs.end());
        const double floorMedian = BenchMedian(floorMs);
        const double ourMedian = BenchMedian(ourMs);
        floorPerRound.push_back(floorMedian);
        oursPerRound.push_back(ourMedian);
        ratioPerRound.push_back(ourMedian / floorMedian);
    }
    std::vector<double> forP90 = ours;
    const double median = BenchMedian(ours);
    const double p90 = BenchPercentile(forP90, 0.9);

    // Waiting: replies that take their time, and one that never comes.
    TOurClient client(sim.DevicePath());
    client.Get(162);
    sim.SetReplyDelayMs(kSlowReplyDelayMs);
    const double cpu0 = BenchProcessCpuSeconds();
    const double wall0 = BenchWallSeconds();
    for (int i = 0; i < kSlowReplies; ++i)
        client.Get(162);
    sim.SetSilent(true);
    const bool answered = client.Get(162, false);
    const double wall = BenchWallSeconds() - wall0;
    const double cpu = BenchProcessCpuSeconds() - cpu0;
    if (answered)
        throw std::runtime_error("a silent module answered");

    std::vector<TBenchFigure> figures = {
        {"exchange_ms_median", median},
        {"exchange_ms_p90", p90},
        {"exchange_wire_ratio", median / kWireRoundTripMs},
    };
    BenchSpread(figures, "floor_exchange_ms_median", floorPerRound);
    BenchSpread(figures, "exchange_round_ms_median", oursPerRound);
    BenchSpread(figures, "exchange_vs_floor", ratioPerRound);
    figures.push_back({"wait_cpu_fraction", cpu / wall});
    return figures;
}

const TBenchRegistration registration("exchange", 10, &ExchangeFigures);

}  // namespace
