// How often bytes that are no reply pass for one: random bytes before each
// reply, and a line that floods zeros or random bytes and never answers.
// Counted for the exchange itself and for `status` and `read` run as
// programs on the same line. Slow (each unanswered request takes the full
// limit), so it runs only when named: qrxm-bench noise.

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

#include "bench/Bench.h"
#include "link/ModuleExchange.h"
#include "link/serial/async32.h"
#include "sim/SimModule.h"

namespace {

constexpr int kNoisyExchanges = 3000;
constexpr int kFloodExchanges = 25;
constexpr int kStatusCycles = 20;
constexpr uint8_t kProbe = 174;  // a register that holds any 32-bit value

// Status values held still, so that every cycle prints what the clean line
// printed.
const std::pair<uint8_t, int32_t> kStatus[] = {{180, 17}, {182, 709}, {206, 511}, {208, 0x81}, {207, 1}};

// Bytes on the line at its full rate (115200 baud, 10 bits a byte) while the
// module stays silent, until destroyed.
class TFlood
{
public:
    TFlood(TSimModule& sim, bool zeros)
        : thread_([this, &sim, zeros] {
            std::mt19937 random(7);
            QByteArray chunk(64, '\0');
            while (!stop_) {
                if (!zeros) {
                    for (char& c : chunk)
                        c = static_cast<char>(random() & 0xFFu);
                }
                sim.InjectBytes(chunk);
                std::this_thread::sleep_for(std::chrono::microseconds(64 * 1000000 / 11520));
            }
        })
    {
    }
    ~TFlood()
    {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct TCase
{
    const char* name;
    int noise;      // random bytes before each reply
    int flood;      // 0 none, 1 zeros, 2 random bytes
};

const TCase kCases[] = {
    {"noise0", 0, 0}, {"noise4", 4, 0}, {"noise20", 20, 0}, {"zero_flood", 0, 1}, {"random_flood", 0, 2},
};

std::unique_ptr<TFlood> StartLine(TSimModule& sim, const TCase& c)
{
    sim.SetSilent(c.flood != 0);
    sim.SetRandomNoiseBeforeReplies(c.noise, 4711);
    return c.flood ? std::make_unique<TFlood>(sim, c.flood == 1) : nullptr;
}

// Exchanges whose value came back right, wrong, or not at all.
void CountExchanges(TSimModule& sim, const TCase& c, std::vector<TBenchFigure>& figures)
{
    TComm32 comm;
    comm.SetDeviceName(sim.DevicePath());
    comm.SetBaudRate(cbr115200);
    comm.SetMonitorEvents(EventSet(evRxChar));
    comm.SetFlowControl(fcNone);
    comm.Open();
    if (!comm.Enabled())
        throw std::runtime_error("cannot open the simulated module's terminal");
    TModuleExchange exchange(comm);
    const int total = c.flood ? kFloodExchanges : kNoisyExchanges;
    int wrong = 0;
    int unanswered = 0;
    const int32_t kept = sim.Parameter(kProbe);
    const auto line = StartLine(sim, c);
    for (int i = 0; i < total; ++i) {
        const int32_t value = static_cast<int32_t>(0x5A000000u + static_cast<uint32_t>(i) * 7919u);
        sim.SetParameter(kProbe, value);
        if (!exchange.ExecuteCommand(kModuleAddress, kCmdGetParameter, kProbe, kMotor, 0, true, false))
            ++unanswered;
        else if (c.flood || ReplyValue(exchange.RxData) != value)
            ++wrong;
    }
    sim.SetParameter(kProbe, kept);
    const std::string name = c.name;
    figures.push_back({name + "_exchanges", double(total)});
    figures.push_back({name + "_wrong", double(wrong)});
    figures.push_back({name + "_unanswered", double(unanswered)});
    comm.Close();
}

int RunTool(const QStringList& args, QByteArray* out = nullptr)
{
    QProcess tool;
    tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/qrxm-db718"), args);
    if (!tool.waitForStarted(30000) || !tool.waitForFinished(120000)) {
        tool.kill();
        tool.waitForFinished(10000);
        return -1;
    }
    if (out)
        *out = tool.readAllStandardOutput();
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : 128 + tool.exitCode();
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Exit codes of status and read, and whether what they gave is right (a
// failing run that gives nothing counts as right: it claims nothing).
void RunPrograms(TSimModule& sim, const TCase& c, const QByteArray& cleanStatus, const QByteArray& cleanRead,
                 QTemporaryDir& dir, std::vector<TBenchFigure>& figures)
{
    const auto line = StartLine(sim, c);
    QByteArray out;
    const int status = RunTool({"status", "--port", sim.DevicePath(), "--cycles", QString::number(kStatusCycles)},
                               &out);
    int wrongLines = 0;
    for (const QByteArray& row : out.split('\n')) {
        if (!row.isEmpty() && row != cleanStatus)
            ++wrongLines;
    }
    const QString saved = dir.filePath(QStringLiteral("%1.953").arg(QLatin1String(c.name)));
    const int read = RunTool({"read", "--port", sim.DevicePath(), saved});
    const bool readRight = QFile::exists(saved) ? ReadAll(saved) == cleanRead : read != 0;
    const std::string name = c.name;
    figures.push_back({name + "_status_exit", double(status)});
    figures.push_back({name + "_status_wrong_lines", double(wrongLines)});
    figures.push_back({name + "_read_exit", double(read)});
    figures.push_back({name + "_read_right", readRight ? 1.0 : 0.0});
}

std::vector<TBenchFigure> NoiseFigures()
{
    TSimModule sim;
    QString error;
    if (!sim.Start(&error))
        throw std::runtime_error("simulated module: " + error.toStdString());
    sim.SetRecordFrames(false);
    for (const auto& [number, value] : kStatus)
        sim.OverrideStatus(number, value);
    QTemporaryDir dir;
    const QString clean = dir.filePath(QStringLiteral("clean.953"));
    if (RunTool({"read", "--port", sim.DevicePath(), clean}) != 0)
        throw std::runtime_error("read on a clean line failed");
    const QByteArray cleanRead = ReadAll(clean);
    QByteArray cleanStatus;
    if (RunTool({"status", "--port", sim.DevicePath()}, &cleanStatus) != 0 || cleanStatus.isEmpty())
        throw std::runtime_error("status on a clean line failed");
    cleanStatus.chop(1);  // its newline

    std::vector<TBenchFigure> figures;
    for (const TCase& c : kCases) {
        CountExchanges(sim, c, figures);
        RunPrograms(sim, c, cleanStatus, cleanRead, dir, figures);
    }
    return figures;
}

const TBenchRegistration registration("noise", 30, &NoiseFigures, true);

}  // namespace
