// Status poll figures against the in-process simulated module with the wire
// timing of a real line: how close the self-repeating poll comes to what a
// plain blocking client achieves on the same link (five of its exchanges a
// cycle), on the status page and on the painted graph page, the same with a
// status recording running, what it costs, and how long one full paint of
// the graph takes. The CPU figures count the window's threads alone, not the
// simulated module's, against the floor client's own thread. The graph page
// is measured once more with the frame window open and listening.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QTabWidget>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>
#include <string>

#include "app/graph/GraphPage.h"
#include "app/QRXM_DB718Main.h"
#include "app/frames/FrameWindow.h"
#include "app/msgbox/QRXLMsgBox.h"
#include "bench/Bench.h"
#include "bench/FloorClient.h"
#include "bench/ThreadCpu.h"
#include "board/Board.h"
#include "link/serial/async32.h"
#include "monitor/StatusRecorder.h"
#include "monitor/StatusTable.h"
#include "sim/SimModule.h"
#include "toolkit/Application.h"
#include "app/StatusPoll.h"
#include "toolkit/TPaintBox.h"

namespace {

constexpr double kWireCyclesPerSecond = 128.0;  // 1 / (5 x 2 x 9 bytes x 10 bits / 115200)
constexpr int kWarmUpCycles = 10;
constexpr double kPollSeconds = 1.5;  // per page and round
constexpr int kFloorExchanges = 500;  // per round, about 0.8 s
constexpr int kPaints = 400;

// The window's controls by object name: they are its own.
template <class T>
T* Child(const QObject& window, const char* name = nullptr)
{
    T* child = name ? window.findChild<T*>(QString::fromLatin1(name)) : window.findChild<T*>();
    if (!child)
        throw std::runtime_error(std::string("the window has no ") + (name ? name : T::staticMetaObject.className()));
    return child;
}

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
    QAction* port = nullptr;
    TCycleCounter counter;
    std::vector<pid_t> simThreads;  // the simulated module's, left out of the window's CPU

    TPollBench()
    {
        // A dialog must never wait for a click here.
        SetMessageFormHook([](TMessageForm&) { return 1; });
        TApplication::SetErrorSink([](const QString&) {});
        QString error;
        const std::vector<pid_t> before = BenchThreadIds();
        if (!sim.Start(&error))
            throw std::runtime_error("simulated module: " + error.toStdString());
        simThreads = BenchNewThreads(before, BenchThreadIds());
        sim.SetRecordFrames(false);
        sim.SetWireTiming(true);
        window = std::make_unique<TFormEval953Main>(noPorts.path());
        window->show();
        port = window->AddPortPath(sim.DevicePath());
        window->installEventFilter(&counter);
    }
    ~TPollBench()
    {
        window.reset();
        sim.Stop();
        SetMessageFormHook({});
        TApplication::SetErrorSink(nullptr);
    }

    void Connect()
    {
        Child<QTabWidget>(*window, "PageControl")->setCurrentWidget(Child<QWidget>(*window, "TabDrvCtrl1"));
        window->PortItemClick(port);
        if (!window->Board().IsOpen())
            throw std::runtime_error("cannot open " + sim.DevicePath().toStdString());
    }

    // The poll stops at its next guard; the port is then left to the floor.
    void Disconnect()
    {
        Child<QTabWidget>(*window, "PageControl")->setCurrentWidget(Child<QWidget>(*window, "TabDrvCtrl1"));
        RunLoop(5.0, [&] { return !window->PollQueued(); });
        window->BtnCloseClick();
    }

    // Cycles per second on `page`, after a few cycles to settle; `cpuPerCycle`
    // gets the window's CPU seconds per cycle, `uiCpuPerCycle` the part of it
    // its own thread spent (the rest is the serial monitor's).
    double PollRate(QWidget* page, std::vector<double>& cycleMs, double* cpuPerCycle = nullptr,
                    double* uiCpuPerCycle = nullptr)
    {
        Child<QTabWidget>(*window, "PageControl")->setCurrentWidget(page);
        const int start = counter.cycles;
        RunLoop(10.0, [&] { return counter.cycles >= start + kWarmUpCycles; });
        if (counter.cycles < start + kWarmUpCycles)
            throw std::runtime_error("the poll does not run");
        counter.cycleMs.clear();
        const int cycles0 = counter.cycles;
        const double wall0 = BenchWallSeconds();
        const double cpu0 = BenchCpuSecondsWithout(simThreads);
        const double ui0 = BenchCallingThreadCpuSeconds();
        RunLoop(kPollSeconds, [] { return false; });
        const double ui = BenchCallingThreadCpuSeconds() - ui0;
        const double cpu = BenchCpuSecondsWithout(simThreads) - cpu0;
        const double wall = BenchWallSeconds() - wall0;
        cycleMs.insert(cycleMs.end(), counter.cycleMs.begin(), counter.cycleMs.end());
        const int cycles = counter.cycles - cycles0;
        if (cpuPerCycle)
            *cpuPerCycle = cycles > 0 ? cpu / cycles : 0.0;
        if (uiCpuPerCycle)
            *uiCpuPerCycle = cycles > 0 ? ui / cycles : 0.0;
        return cycles / wall;
    }

    // The floor's exchanges per second, divided by five: its cycle rate;
    // `cpuPerCycle` gets its thread's CPU seconds per cycle.
    double FloorCycleRate(double& cpuPerCycle)
    {
        TFloorClient floor(sim.DevicePath());
        for (int i = 0; i < 20; ++i)
            floor.Get(StatusValues().front().parameter);
        const std::vector<std::uint8_t> status = StatusCycleParameters();
        const double wall0 = BenchWallSeconds();
        const double cpu0 = BenchCallingThreadCpuSeconds();
        for (int i = 0; i < kFloorExchanges; ++i)
            floor.Get(status[static_cast<std::size_t>(i) % status.size()]);
        const double cpu = BenchCallingThreadCpuSeconds() - cpu0;
        const double wall = BenchWallSeconds() - wall0;
        const double cycles = kFloorExchanges / static_cast<double>(status.size());
        cpuPerCycle = cpu / cycles;
        return cycles / wall;
    }
};

std::vector<TBenchFigure> PollFigures()
{
    TPollBench bench;
    TFormEval953Main& w = *bench.window;

    QTemporaryDir recordDir;
    const QString recordFile = recordDir.filePath(QStringLiteral("bench.csv"));
    std::vector<double> floorRates, statusRates, graphRates, statusVsFloor, graphVsFloor, cycleMs;
    std::vector<double> recordingRates, recordingVsFloor, recordingCycleMs;
    std::vector<double> floorCpuUs, statusCpuUs, graphCpuUs, statusCpuVsFloor, graphCpuVsFloor;
    std::vector<double> statusUiCpuUs, graphUiCpuUs;
    std::vector<double> framesCpuUs, framesCpuVsClosed, framesRates;
    double cpu = 0;
    double wall = 0;
    for (int round = 0; round < BenchRounds(); ++round) {
        double floorCpu = 0;
        const double floorRate = bench.FloorCycleRate(floorCpu);
        bench.Connect();
        std::vector<double> statusCycles;
        double statusCpu = 0;
        double statusUiCpu = 0;
        const double status =
            bench.PollRate(Child<QWidget>(w, "TabDrvStatus"), statusCycles, &statusCpu, &statusUiCpu);
        const double cpu0 = BenchProcessCpuSeconds();
        const double wall0 = BenchWallSeconds();
        double graphCpu = 0;
        double graphUiCpu = 0;
        const double graph = bench.PollRate(Child<QWidget>(w, "TabGraph"), cycleMs, &graphCpu, &graphUiCpu);
        cpu += BenchProcessCpuSeconds() - cpu0;
        wall += BenchWallSeconds() - wall0;
        floorCpuUs.push_back(floorCpu * 1e6);
        statusCpuUs.push_back(statusCpu * 1e6);
        graphCpuUs.push_back(graphCpu * 1e6);
        statusUiCpuUs.push_back(statusUiCpu * 1e6);
        graphUiCpuUs.push_back(graphUiCpu * 1e6);
        statusCpuVsFloor.push_back(statusCpu / floorCpu);
        graphCpuVsFloor.push_back(graphCpu / floorCpu);
        // The same page with Tools > Frames... open and listening, its list
        // taking every exchange.
        QAction* frames = w.findChild<QAction*>(QStringLiteral("ItemToolsFrames"));
        if (!frames)
            throw std::runtime_error("the window has no Tools > Frames...");
        frames->trigger();
        TFrameWindow* frameWindow = Child<TFrameWindow>(w, "FrameWindow");
        if (!frameWindow->Listening())
            throw std::runtime_error("the frame window does not listen");
        std::vector<double> framesCycles;
        double framesCpu = 0;
        framesRates.push_back(bench.PollRate(Child<QWidget>(w, "TabGraph"), framesCycles, &framesCpu));
        frameWindow->close();
        framesCpuUs.push_back(framesCpu * 1e6);
        framesCpuVsClosed.push_back(framesCpu / graphCpu);
        // The same page with every cycle also written to a recording.
        if (!Child<TStatusRecorder>(w)->Start(recordFile))
            throw std::runtime_error("cannot record to " + recordFile.toStdString());
        const double recording = bench.PollRate(Child<QWidget>(w, "TabGraph"), recordingCycleMs);
        Child<TStatusRecorder>(w)->Stop();
        bench.Disconnect();
        recordingRates.push_back(recording);
        recordingVsFloor.push_back(recording / floorRate);
        floorRates.push_back(floorRate);
        statusRates.push_back(status);
        graphRates.push_back(graph);
        statusVsFloor.push_back(status / floorRate);
        graphVsFloor.push_back(graph / floorRate);
    }

    // Paint a full history on its own, the poll stopped.
    for (std::uint32_t i = 0; i < 2 * TGraphHistory::LastIndex; ++i)
        w.GraphPage().AppendGraphSample(static_cast<std::uint16_t>((i * 37) % 1024), static_cast<std::uint8_t>(i % 32));
    TPaintBox* graph = Child<TPaintBox>(w, "PBGraph");
    QImage target(graph->size(), QImage::Format_RGB32);
    std::vector<double> paints;
    paints.reserve(kPaints);
    QElapsedTimer timer;
    for (int i = 0; i < kPaints; ++i) {
        timer.start();
        graph->render(&target);
        paints.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
    }

    std::vector<double> forMedian = graphRates;
    const double cyclesPerSecond = BenchMedian(forMedian);
    std::vector<TBenchFigure> figures = {
        {"poll_cycles_per_s", cyclesPerSecond},
        {"poll_wire_ratio", cyclesPerSecond / kWireCyclesPerSecond},
        {"poll_cycle_ms_median", BenchMedian(cycleMs)},
    };
    BenchSpread(figures, "floor_cycles_per_s", floorRates);
    BenchSpread(figures, "poll_status_cycles_per_s", statusRates);
    BenchSpread(figures, "poll_status_vs_floor", statusVsFloor);
    BenchSpread(figures, "poll_vs_floor", graphVsFloor);
    BenchSpread(figures, "poll_recording_cycles_per_s", recordingRates);
    BenchSpread(figures, "poll_recording_vs_floor", recordingVsFloor);
    figures.push_back({"poll_recording_cycle_ms_median", BenchMedian(recordingCycleMs)});
    figures.push_back({"graph_paint_us", BenchMedian(paints)});
    figures.push_back({"poll_cpu_fraction", cpu / wall});
    BenchSpread(figures, "floor_cpu_us_per_cycle", floorCpuUs);
    BenchSpread(figures, "poll_status_cpu_us_per_cycle", statusCpuUs);
    BenchSpread(figures, "poll_cpu_us_per_cycle", graphCpuUs);
    BenchSpread(figures, "poll_status_ui_cpu_us_per_cycle", statusUiCpuUs);
    BenchSpread(figures, "poll_ui_cpu_us_per_cycle", graphUiCpuUs);
    BenchSpread(figures, "poll_status_cpu_vs_floor", statusCpuVsFloor);
    BenchSpread(figures, "poll_cpu_vs_floor", graphCpuVsFloor);
    BenchSpread(figures, "poll_frames_open_cycles_per_s", framesRates);
    BenchSpread(figures, "poll_frames_open_cpu_us_per_cycle", framesCpuUs);
    BenchSpread(figures, "poll_frames_open_cpu_vs_closed", framesCpuVsClosed);
    return figures;
}

const TBenchRegistration registration("poll", 20, &PollFigures);

} // namespace
