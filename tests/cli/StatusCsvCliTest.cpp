// status --csv, endless status ended by a signal, and --interval: the real
// executable against a simulated module over a real pseudo-terminal.

#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <map>

#include "cli/BatchMode.h"
#include "cli/ToolProcess.h"
#include "monitor/StatusCsv.h"
#include "sim/SimModule.h"
#include "support/Frames.h"

namespace {

// The exact first line of status --csv. RowTimes strips it by length before matching rows, so a
// column change must be made here and in kValues together.
const QByteArray kHeader = "time_s,AT,MSTEP,PHA,PHB,LW,FLAGS,STST,OLB,OLA,S2GB,S2GA,OTPW,OT,LWFLAG,LWPIN\n";

// A status that touches every column: AT 287 shows 31, LW 70000 shows 4464,
// MSTEP 709 has bits 9..8 = 2 (PHA 1, PHB 1), flags 0x81 are STST and LW.
const std::map<uint8_t, int32_t> kStatus = {{180, 287}, {182, 709}, {206, 70000}, {208, 0x81}, {207, 1}};
// Every column after the time, in header order, as printed for kStatus. The time is matched
// separately because it differs from row to row.
const QString kValues = QStringLiteral(",31,709,1,1,4464,129,1,0,0,0,0,0,0,1,1");

// Starts a simulator whose status parameters answer with kStatus, so every printed row must end in
// kValues.
std::unique_ptr<TSimModule> StatusSim()
{
    auto sim = std::make_unique<TSimModule>();
    QString error;
    EXPECT_TRUE(sim->Start(&error)) << error.toStdString();
    for (const auto& [number, value] : kStatus)
        sim->OverrideStatus(number, value);
    return sim;
}

// The rows after the header, each checked for its values; their times.
std::vector<double> RowTimes(const QByteArray& out)
{
    std::vector<double> times;
    EXPECT_TRUE(out.startsWith(kHeader)) << out.toStdString();
    EXPECT_TRUE(out.endsWith('\n')) << "a row was cut: " << out.toStdString();
    // A row is a time with exactly three decimals followed literally by kValues, e.g.
    // "12.345,31,709,...". Escaping makes kValues match only as plain text, and the anchors reject
    // extra columns.
    const QRegularExpression row(QStringLiteral("^(\\d+\\.\\d{3})") + QRegularExpression::escape(kValues) + u'$');
    // Only the text after the header is split; SkipEmptyParts drops the empty piece after the
    // final newline.
    const QStringList lines = QString::fromLatin1(out.mid(kHeader.size())).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = row.match(line);
        EXPECT_TRUE(m.hasMatch()) << line.toStdString();
        // A line that does not match still pushes 0.0, because captured() is then empty. The count
        // thus stays one per line, and the failure is already reported.
        times.push_back(m.captured(1).toDouble());
    }
    return times;
}

} // namespace

TEST(StatusCsvArguments, OptionsOfStatus)
{
    // The expected cycles, CSV flag and interval. By default a run is one cycle, no CSV and
    // interval 0. --cycles 0 is accepted and runs until a signal, as the endless test uses it.
    // Both the "--opt value" and "--opt=value" forms parse.
    struct Case { QStringList args; int cycles; bool csv; int intervalMs; };
    const std::vector<Case> cases = {
        {{"status", "--port", "/p"}, 1, false, 0},
        {{"status", "--port", "/p", "--csv"}, 1, true, 0},
        {{"status", "--port", "/p", "--cycles", "0", "--csv"}, 0, true, 0},
        {{"status", "--interval", "250", "--port", "/p", "--cycles=4"}, 4, false, 250},
        {{"status", "--port", "/p", "--interval=0"}, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const BatchRequest r = ParseBatchArguments(c.args);
        EXPECT_EQ(r.error, QString());
        EXPECT_EQ(r.command, BatchCommand::Status);
        EXPECT_EQ(r.cycles, c.cycles);
        EXPECT_EQ(r.csv, c.csv);
        EXPECT_EQ(r.intervalMs, c.intervalMs);
    }
    // Refused: negative cycles or interval, --interval without a number or given twice, --csv on
    // export and --interval on read.
    const std::vector<QStringList> wrong = {
        {"status", "--port", "/p", "--cycles", "-1"},
        {"status", "--port", "/p", "--interval"},
        {"status", "--port", "/p", "--interval", "-5"},
        {"status", "--port", "/p", "--interval", "soon"},
        {"status", "--port", "/p", "--interval", "5", "--interval", "6"},
        {"export", "a.953", "b.c", "--csv"},
        {"read", "--port", "/p", "out.953", "--interval", "10"},
    };
    for (const QStringList& args : wrong) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        EXPECT_FALSE(ParseBatchArguments(args).error.isEmpty());
    }
    // The help text must name the CSV option, the interval, endless cycles, the signal that ends
    // them and the CSV header's start.
    for (const char* word : {"--csv", "--interval MS", "--cycles 0", "SIGTERM", "time_s,AT,MSTEP"})
        EXPECT_TRUE(BatchUsage().contains(QLatin1String(word))) << word;
}

// Four cycles give four rows whose times never decrease. Each cycle reads five status parameters,
// so 4 × 5 = 20 frames are sent.
TEST(StatusCsvProcess, CsvPrintsTheRecordingsHeaderAndOneRowPerCycle)
{
    auto sim = StatusSim();
    QProcess tool;
    StartTool(tool, {"status", "--port", sim->DevicePath(), "--csv", "--cycles", "4"});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const std::vector<double> times = RowTimes(tool.readAllStandardOutput());
    ASSERT_EQ(times.size(), 4u);
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_LE(times[i - 1], times[i]);
    EXPECT_EQ(sim->Frames().size(), 4u * 5u);
}

TEST(StatusCsvProcess, EndlessStatusEndsCleanlyOnSigintSigtermOrSighup)
{
    // Each signal gets a fresh simulator and tool, so frames and state from one signal's run
    // cannot leak into the next.
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        auto sim = StatusSim();
        QProcess tool;
        StartTool(tool, {"status", "--port", sim->DevicePath(), "--csv", "--cycles", "0"});
        QByteArray out;
        // Reads until six newlines have arrived, the header plus five rows, polling every 100 ms
        // for at most 60 s.
        const bool rows = QTest::qWaitFor([&] {
            tool.waitForReadyRead(100);
            out += tool.readAllStandardOutput();
            return out.count('\n') >= 6;
        }, 60000);
        ASSERT_TRUE(rows) << out.toStdString();
        ASSERT_EQ(::kill(static_cast<pid_t>(tool.processId()), signalNumber), 0);
        ASSERT_TRUE(tool.waitForFinished(60000));
        // Output flushed between the last read and the exit is collected too, so RowTimes can
        // check that the final row is whole.
        out += tool.readAllStandardOutput();
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tool.exitCode(), 0);
        EXPECT_EQ(tool.readAllStandardError(), QByteArray());
        // At least the five rows seen before the signal. An endless run ended by a signal counts
        // as success: exit 0 and nothing on stderr.
        EXPECT_GE(RowTimes(out).size(), 5u);
        // The port was closed properly: every frame sent belongs to a cycle.
        for (std::size_t i = 0; i < sim->Frames().size(); ++i)
            EXPECT_EQ(sim->Frames()[i], Frame(kCmdGetParameter, std::vector<uint8_t>{180, 182, 206, 208, 207}[i % 5], 0));
    }
}

TEST(StatusCsvProcess, IntervalWaitsAtLeastThatLongBetweenCycles)
{
    auto sim = StatusSim();
    QProcess tool;
    StartTool(tool, {"status", "--port", sim->DevicePath(), "--csv", "--cycles", "3", "--interval", "300"});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const std::vector<double> times = RowTimes(tool.readAllStandardOutput());
    ASSERT_EQ(times.size(), 3u);
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], 0.300 - 1e-9) << i;
    // The pauses send nothing: three whole cycles and no more.
    EXPECT_EQ(sim->Frames().size(), 3u * 5u);
}

// A counted run stopped early is a failure, unlike an endless one. The signal is sent once the
// first cycle's five frames were seen, and the exit code must be kBatchExitFailure with stderr
// saying how far it got.
TEST(StatusCsvProcess, InterruptingACountedRunFails)
{
    auto sim = StatusSim();
    QProcess tool;
    StartTool(tool, {"status", "--port", sim->DevicePath(), "--cycles", "1000000", "--interval", "20"});
    ASSERT_TRUE(sim->WaitForFrames(5, 30000));
    ASSERT_EQ(::kill(static_cast<pid_t>(tool.processId()), SIGINT), 0);
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), kBatchExitFailure);
    EXPECT_TRUE(tool.readAllStandardError().contains("interrupted after"));
}
