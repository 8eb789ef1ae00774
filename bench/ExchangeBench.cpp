// Exchange figures against the in-process simulated module with the wire
// timing of a real line: how close a round trip comes to the 1.5625 ms that
// 18 bytes take at 115200 baud, and how little the waiting costs.

#include <stdexcept>

#include "bench/Bench.h"
#include "link/ModuleExchange.h"
#include "link/serial/async32.h"
#include "sim/SimModule.h"

namespace {

constexpr double kWireRoundTripMs = 1.5625;  // 2 x 9 bytes x 10 bits / 115200
constexpr int kWarmUp = 100;  // also lets the simulator settle its wake-up estimate
constexpr int kRoundTrips = 600;
constexpr int kSlowReplies = 4;
constexpr int kSlowReplyDelayMs = 250;

struct TBench
{
    TSimModule sim;
    TComm32 comm;
    std::unique_ptr<TModuleExchange> exchange;

    TBench()
    {
        QString error;
        if (!sim.Start(&error))
            throw std::runtime_error("simulated module: " + error.toStdString());
        sim.SetRecordFrames(false);
        comm.SetDeviceName(sim.DevicePath());
        comm.SetBaudRate(cbr115200);
        comm.SetMonitorEvents(EventSet(evRxChar));
        comm.SetFlowControl(fcNone);
        comm.Open();
        if (!comm.Enabled())
            throw std::runtime_error("cannot open " + sim.DevicePath().toStdString());
        exchange = std::make_unique<TModuleExchange>(comm);
    }
    ~TBench()
    {
        exchange.reset();
        comm.Close();
    }
    bool Get(uint8_t number, bool fail = true)
    {
        return exchange->ExecuteCommand(kModuleAddress, kCmdGetParameter, number, kMotor, 0, true, fail);
    }
};

std::vector<TBenchFigure> ExchangeFigures()
{
    TBench bench;
    bench.sim.SetWireTiming(true);

    for (int i = 0; i < kWarmUp; ++i)
        bench.Get(162);
    std::vector<double> roundTrips;
    roundTrips.reserve(kRoundTrips);
    for (int i = 0; i < kRoundTrips; ++i) {
        const double t0 = BenchWallSeconds();
        bench.Get(static_cast<uint8_t>(i % 2 ? 162 : 206));
        roundTrips.push_back((BenchWallSeconds() - t0) * 1000.0);
    }
    std::vector<double> forP90 = roundTrips;
    const double median = BenchMedian(roundTrips);
    const double p90 = BenchPercentile(forP90, 0.9);

    // Waiting: replies that take their time, and one that never comes.
    bench.sim.SetReplyDelayMs(kSlowReplyDelayMs);
    const double cpu0 = BenchProcessCpuSeconds();
    const double wall0 = BenchWallSeconds();
    for (int i = 0; i < kSlowReplies; ++i)
        bench.Get(162);
    bench.sim.SetSilent(true);
    const bool answered = bench.Get(162, false);
    const double wall = BenchWallSeconds() - wall0;
    const double cpu = BenchProcessCpuSeconds() - cpu0;
    if (answered)
        throw std::runtime_error("a silent module answered");

    return {
        {"exchange_ms_median", median},
        {"exchange_ms_p90", p90},
        {"exchange_wire_ratio", median / kWireRoundTripMs},
        {"wait_cpu_fraction", cpu / wall},
    };
}

const TBenchRegistration registration("exchange", 10, &ExchangeFigures);

}  // namespace
