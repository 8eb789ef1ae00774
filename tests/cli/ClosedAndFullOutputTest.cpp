// Standard output closed by the caller (`>&-`) and a file on a full disk:
// the real executable against a simulated module over a real
// pseudo-terminal. Each run ends, says why, and leaves a file that ends
// with its last whole row; a sweep stops the motor.

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

#include "cli/ToolProcess.h"
#include "link/Frame.h"
#include "link/ModuleParameters.h"
#include "monitor/StatusCsv.h"
#include "sim/SimModule.h"

namespace {

std::unique_ptr<TSimModule> StartSim()
{
    auto sim = std::make_unique<TSimModule>();
    QString error;
    EXPECT_TRUE(sim->Start(&error)) << error.toStdString();
    return sim;
}

struct ToolResult {
    bool ended = false;
    int exitCode = -1;
    QByteArray err;
};

// Runs the tool with `prepare` applied in the child just before it starts.
ToolResult RunWith(const QStringList& args, std::function<void()> prepare, const QString& outputFile = QString())
{
    QProcess tool;
    tool.setChildProcessModifier(std::move(prepare));
    if (!outputFile.isEmpty())
        tool.setStandardOutputFile(outputFile);
    StartTool(tool, args);
    ToolResult run;
    run.ended = EndsWithin(tool, 60000);
    run.exitCode = tool.exitCode();
    run.err = tool.readAllStandardError();
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit) << run.err.toStdString();
    return run;
}

ModuleCommand Frame(uint8_t command, uint8_t type, int32_t value)
{
    return BuildModuleCommand(kModuleAddress, command, type, kMotor, value);
}

// The module's last frames are the Stop button's.
void ExpectStopped(const TSimModule& sim, int32_t acceleration)
{
    const std::vector<ModuleCommand> frames = sim.Frames();
    ASSERT_GE(frames.size(), 2u);
    const std::vector<ModuleCommand> stop = {Frame(kCmdSetParameter, kParAcceleration, acceleration),
                                             Frame(kCmdStop, 0, 0)};
    EXPECT_EQ(std::vector<ModuleCommand>(frames.end() - 2, frames.end()), stop);
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Before, the stop signals' pipe took descriptor 1 and the run waited on
// it for room to write: every one of these hung, the sweep with the motor
// turning and each of them holding its port.
TEST(ClosedOutput, EveryRunEndsWithTheWriteErrorAndTheMotorStopped)
{
    auto sim = StartSim();
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("a.953"));
    {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[DRVCTRL]\r\nIntpol=1\r\n");
    }
    const auto closeOutput = [] { ::close(STDOUT_FILENO); };
    const QString port = sim->DevicePath();
    const std::vector<QStringList> commands = {
        {"status", "--port", port, "--cycles", "3"},
        {"status", "--port", port, "--csv", "--cycles", "0"},
        {"ports"},
        {"export", config, "-"},
        {"sweep", "--port", port, "--from", "1000", "--to", "2000", "--steps", "2", "--settle", "0", "--samples",
         "1", "--acceleration", "800"},
    };
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(u' ').toStdString());
        sim->ClearFrames();
        const ToolResult run = RunWith(command, closeOutput);
        ASSERT_TRUE(run.ended) << "the run hung";
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "qrxm-db718: Cannot write to standard output: Bad file descriptor.\n");
        if (command.front() == QLatin1String("sweep"))
            ExpectStopped(*sim, 800);
    }
    // The port is free again.
    const ToolResult again = RunWith({"status", "--port", port}, [] {});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
}

// A file that cannot grow (here the file size limit, which fails a write as
// a full disk does, part-way through a row) ends with the last whole row,
// and the run says why. Before, the file ended with half a row.
TEST(FullOutput, AFileEndsWithItsLastWholeRow)
{
    auto sim = StartSim();
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("run.csv"));
    // Room for the header and a row and a half, whatever a row's width.
    const rlim_t room = rlim_t(StatusCsvHeader().size() + StatusCsvRow(0, StatusReading()).size() * 3 / 2 + 7);
    const auto limit = [room] {
        rlimit l{room, room};
        setrlimit(RLIMIT_FSIZE, &l);  // the tool must not die of SIGXFSZ: it ignores it itself
    };
    const QString port = sim->DevicePath();
    const struct {
        QStringList args;
        bool sweep;
    } rows[] = {
        {{"status", "--port", port, "--csv", "--cycles", "100"}, false},
        {{"sweep", "--port", port, "--from", "1000", "--to", "9000", "--steps", "40", "--settle", "0", "--samples",
          "1", "--acceleration", "700", "--csv"},
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.front().toStdString());
        sim->ClearFrames();
        const ToolResult run = RunWith(row.args, limit, out);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "qrxm-db718: Cannot write to standard output: File too large.\n");
        const QByteArray text = FileBytes(out);
        EXPECT_TRUE(text.endsWith('\n')) << "a row was cut: " << text.toStdString();
        EXPECT_GT(text.count('\n'), 1) << text.toStdString();
        const QList<QByteArray> lines = text.split('\n');
        const qsizetype columns = lines.front().count(',');
        for (const QByteArray& line : lines.mid(0, lines.size() - 1))
            EXPECT_EQ(line.count(','), columns) << line.toStdString();
        if (row.sweep)
            ExpectStopped(*sim, 700);
    }
}
