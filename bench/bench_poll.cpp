// Status poll figures against the in-process simulated module with the wire
// timing of a real line: how close the self-repeating poll comes to the 128
// cycles a second that five exchanges allow at 115200 baud, what it costs,
// the same with a status recording running, and how long one full paint of
// the graph takes.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QTabWidget>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

#include "app/QRXM_DB718Main.h"
#include "app/msgbox/QRXLMsgBox.h"
#include "bench/Bench.h"
#include "link/serial/async32.h"
#include "monitor/StatusRecorder.h"
#include "sim/SimModule.h"
#include "toolkit/Application.h"
#include "monitor/StatusPoll.h"
#include "toolkit/TPaintBox.h"

namespace {

constexpr double kWireCyclesPerSecond = 128.0;  // 1 / (5 x 2 x 9 bytes x 10 bits / 115200)
constexpr int kWarmUpCycles = 20;
constexpr double kPollSeconds = 3.0;  // for each of the two rates
constexpr int kSlices = 6;
constexpr int kPaints = 400;

// Counts the poll messages the window handles: one per cycle while nothing
// else talks to the module.
class TCycleCounter : public QObject
{
public:
    int cycles = 0;
    double last = 0;
    std::vector<double> cycleMs;  // time from one poll message to the next

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == static_cast<QEvent::Type>(WM_STATUS_POLL)) {
            ++cycles;
            const double now = BenchWallSeconds();
            if (last > 0)
                cycleMs.push_back((now - last) * 1e3);
            last = now;
        }
        return false;
    }
};

// Runs the event loop until `done` holds or `seconds` have passed.
template <typename Done>
void RunLoop(double seconds, Done done)
{
    const double end = BenchWallSeconds() + seconds;
    while (!done() && BenchWallSeconds() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

struct TPollBench
{
    QTemporaryDir noPorts;  // discovery finds nothing: no real device is touched
    TSimModule sim;
    std::unique_ptr<TFormEval953Main> window;
    TCycleCounter counter;

    TPollBench()
    {
        // A dialog must never wait for a click here.
        SetMessageFormHook([](TMessageForm&) { return 1; });
        TApplication::SetErrorSink([](const QString&) {});
        QString error;
        if (!sim.Start(&error))
            throw std::runtime_error("simulated module: " + error.toStdString());
        sim.SetRecordFrames(false);
        sim.SetWireTiming(true);
        window = std::make_unique<TFormEval953Main>(noPorts.path());
        window->show();
        window->PortItemClick(window->AddPortPath(sim.DevicePath()));
        if (!window->Comm32->Enabled())
            throw std::runtime_error("cannot open " + sim.DevicePath().toStdString());
        window->installEventFilter(&counter);
    }
    ~TPollBench()
    {
        window.reset();
        sim.Stop();
        SetMessageFormHook({});
        TApplication::SetErrorSink(nullptr);
    }
};

std::vector<TBenchFigure> PollFigures()
{
    TPollBench bench;
    TFormEval953Main& w = *bench.window;

    // The graph page: every cycle also paints the graph.
    w.PageControl->setCurrentWidget(w.TabGraph);
    RunLoop(10.0, [&] { return bench.counter.cycles >= kWarmUpCycles; });
    if (bench.counter.cycles < kWarmUpCycles)
        throw std::runtime_error("the poll does not run");

    // The poll as it is and with a recording running, in alternating slices
    // so that the machine's changing load falls on both alike.
    struct Rate {
        int cycles = 0;
        double wall = 0, cpu = 0;
        std::vector<double> cycleMs;
        double PerSecond() const { return cycles / wall; }
    };
    const auto measure = [&](Rate& rate) {
        bench.counter.cycleMs.clear();
        const int cycles0 = bench.counter.cycles;
        const double cpu0 = BenchProcessCpuSeconds();
        const double wall0 = BenchWallSeconds();
        RunLoop(kPollSeconds / kSlices, [] { return false; });
        rate.wall += BenchWallSeconds() - wall0;
        rate.cpu += BenchProcessCpuSeconds() - cpu0;
        rate.cycles += bench.counter.cycles - cycles0;
        rate.cycleMs.insert(rate.cycleMs.end(), bench.counter.cycleMs.begin(), bench.counter.cycleMs.end());
    };
    QTemporaryDir recordDir;
    const QString recordFile = recordDir.filePath(QStringLiteral("bench.csv"));
    Rate plain, recording;
    for (int slice = 0; slice < kSlices; ++slice) {
        measure(plain);
        if (!w.Recorder->Start(recordFile))
            throw std::runtime_error("cannot record to " + recordFile.toStdString());
        measure(recording);
        w.Recorder->Stop();
    }

    // Stop the poll, then paint a full history on its own.
    w.PageControl->setCurrentWidget(w.TabDrvCtrl1);
    RunLoop(5.0, [&] { return !w.PollPending; });
    for (std::uint32_t i = 0; i < 2 * TGraphHistory::LastIndex; ++i)
        w.History.Append(static_cast<std::uint16_t>((i * 37) % 1024), static_cast<std::uint8_t>(i % 32));
    QImage target(w.PBGraph->size(), QImage::Format_RGB32);
    std::vector<double> paints;
    paints.reserve(kPaints);
    QElapsedTimer timer;
    for (int i = 0; i < kPaints; ++i) {
        timer.start();
        w.PBGraph->render(&target);
        paints.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
    }

    return {
        {"poll_cycles_per_s", plain.PerSecond()},
        {"poll_wire_ratio", plain.PerSecond() / kWireCyclesPerSecond},
        {"poll_cycle_ms_median", BenchMedian(plain.cycleMs)},
        {"graph_paint_us", BenchMedian(paints)},
        {"poll_cpu_fraction", plain.cpu / plain.wall},
        {"poll_recording_cycles_per_s", recording.PerSecond()},
        {"poll_recording_cycle_ms_median", BenchMedian(recording.cycleMs)},
        {"poll_recording_cpu_fraction", recording.cpu / recording.wall},
    };
}

const TBenchRegistration registration("poll", 20, &PollFigures);

} // namespace
