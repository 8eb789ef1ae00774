// The sweep sub-command: its command line, what it prints, and the Stop
// frames on every way out, run as the real executable against a simulated
// module over a real pseudo-terminal.

#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "board/Sweep.h"
#include "cli/BatchMode.h"
#include "cli/ToolProcess.h"
#include "link/Frame.h"
#include "link/ModuleParameters.h"
#include "sim/SimModule.h"

namespace {

// Joins nothing back: the line is split at single spaces and empty pieces are dropped, so a test
// can write a whole command line as one string, but no word in it can hold a space.
BatchRequest Parse(const QString& line)
{
    return ParseBatchArguments(line.split(u' ', Qt::SkipEmptyParts));
}

// Checks three things: that each option lands in the sweep plan, that left-out options take the
// defaults of a default-built TSweepPlan, and that every bad line yields exactly its error text.
TEST(SweepArguments, TakesThePlanAndRefusesWhatDoesNotFit)
{
    // The "--from=-500" form carries a negative value in the same word as its option, so the minus
    // sign is not read as the start of another option.
    const BatchRequest full = Parse(QStringLiteral(
        "sweep --port /dev/x --from=-500 --to 2000 --steps 6 --acceleration 300 --settle 0 --samples 7 --csv"));
    ASSERT_TRUE(full.error.isEmpty()) << full.error.toStdString();
    EXPECT_EQ(full.command, BatchCommand::Sweep);
    EXPECT_EQ(full.port, QStringLiteral("/dev/x"));
    EXPECT_EQ(full.sweep.from, -500);
    EXPECT_EQ(full.sweep.to, 2000);
    EXPECT_EQ(full.sweep.steps, 6);
    EXPECT_EQ(full.sweep.acceleration, 300);
    EXPECT_EQ(full.sweep.settleMs, 0);
    EXPECT_EQ(full.sweep.samples, 7);
    EXPECT_TRUE(full.csv);

    // A falling range (100 down to -100) with a single step is accepted, so the parser needs no
    // order between --from and --to.
    const BatchRequest defaults = Parse(QStringLiteral("sweep --port /dev/x --from 100 --to -100 --steps 1"));
    ASSERT_TRUE(defaults.error.isEmpty());
    // Comparing against TSweepPlan{} ties the test to the struct's own defaults instead of
    // repeating their numbers here.
    EXPECT_EQ(defaults.sweep.acceleration, TSweepPlan{}.acceleration);
    EXPECT_EQ(defaults.sweep.settleMs, TSweepPlan{}.settleMs);
    EXPECT_EQ(defaults.sweep.samples, TSweepPlan{}.samples);
    EXPECT_FALSE(defaults.csv);

    // Each row pairs a command line with the whole message expected, and the messages state the
    // limits. Velocities must lie within ±131000, steps within 1..1000, acceleration within
    // 1..131000 and samples within 1..10000. Options that belong to another sub-command, repeated
    // options and stray file names are refused as well.
    const struct {
        const char* line;
        const char* error;
    } bad[] = {
        {"sweep --from 1 --to 2 --steps 3", "sweep needs --port PATH"},
        {"sweep --port p --to 2 --steps 3", "sweep needs --from V1, --to V2 and --steps N"},
        {"sweep --port p --from 1 --to 2", "sweep needs --from V1, --to V2 and --steps N"},
        {"sweep --port p --from 1 --to 131001 --steps 3", "--to must lie between -131000 and 131000, not 131001."},
        {"sweep --port p --from 1 --to 2 --steps 0", "--steps must lie between 1 and 1000, not 0."},
        {"sweep --port p --from 1 --to 2 --steps 3 --acceleration 0",
         "--acceleration must lie between 1 and 131000, not 0."},
        {"sweep --port p --from 1 --to 2 --steps 3 --samples 0", "--samples must lie between 1 and 10000, not 0."},
        {"sweep --port p --from 1 --to 2 --steps -3", "--steps needs a whole number of velocities"},
        {"sweep --port p --from fast --to 2 --steps 3", "--from needs a whole number of pps"},
        {"sweep --port p --from 1 --from 2 --to 2 --steps 3", "--from is given more than once"},
        {"sweep --port p --from 1 --to 2 --steps 3 --cycles 2", "--cycles belongs to status, not to sweep"},
        {"sweep --port p --from 1 --to 2 --steps 3 out.csv", "sweep takes no file, only --port PATH and its options"},
        {"status --port p --settle 5", "--settle belongs to sweep, not to status"},
        {"read --port p --csv out.953", "--csv belongs to status and sweep, not to read"},
    };
    // The loop shows no index when a row fails, so the streamed line names the failing row.
    for (const auto& row : bad)
        EXPECT_EQ(Parse(QString::fromLatin1(row.line)).error, QString::fromLatin1(row.error)) << row.line;
}

// Builds a whole frame for the module address and motor used throughout, so expectations compare
// complete frames with what the simulated module recorded.
ModuleCommand Frame(uint8_t command, uint8_t type, int32_t value)
{
    return BuildModuleCommand(kModuleAddress, command, type, kMotor, value);
}

// A run that ends under control must end with these two frames: the plan's acceleration is set,
// then Stop is sent.
std::vector<ModuleCommand> StopFrames(int32_t acceleration)
{
    return {Frame(kCmdSetParameter, kParAcceleration, acceleration), Frame(kCmdStop, 0, 0)};
}

// Each test gets its own simulated module, started in SetUp, and runs the real executable against
// that module's device path.
class SweepRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(sim.Start(&error)) << error.toStdString();
    }

    void Start(const QStringList& args)
    {
        // "sweep --port PATH" always comes first, so the tests pass only the plan's options.
        StartTool(tool, QStringList{"sweep", "--port", sim.DevicePath()} + args);
    }

    // The tool ended with `code` and the module's last frames are Stop's.
    void ExpectStoppedWith(int code, int32_t acceleration)
    {
        // EndsWithin kills a run that is still going after 30 s and returns false, so a hung tool
        // fails here instead of blocking the suite.
        ASSERT_TRUE(EndsWithin(tool, 30000));
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tool.exitCode(), code);
        // After the Stop's frames only the flags are read, until the motor stands still.
        std::vector<ModuleCommand> frames = sim.Frames();
        // After Stop the tool keeps polling the flags until the motor stands still, and how many
        // polls that takes varies, so trailing flag reads are stripped before the Stop frames are
        // compared.
        while (!frames.empty() && frames.back() == Frame(kCmdGetParameter, kParFlags, 0))
            frames.pop_back();
        // At least two frames must remain before the last two are taken, or the iterator
        // arithmetic would step before begin().
        ASSERT_GE(frames.size(), 2u);
        EXPECT_EQ(std::vector<ModuleCommand>(frames.end() - 2, frames.end()), StopFrames(acceleration));
    }

    TSimModule sim;
    QProcess tool;
};

// The expected CSV is computed here from the same seed and load through LoadWatchReading,
// TLoadJitter and SummariseSweepStep, so the comparison covers exact values and not only the
// format.
TEST_F(SweepRun, PrintsOneCsvRowPerVelocityFromTheFramesOfATable)
{
    // A fixed load and seed make the module's readings repeatable from run to run.
    sim.SetLoad(30);
    sim.SetSeed(4);
    // From 10000 to 40000 in 4 steps gives 10000, 20000, 30000 and 40000 pps, the list the loop
    // below walks.
    Start({"--from", "10000", "--to", "40000", "--steps", "4", "--acceleration", "70000", "--settle", "0",
           "--samples", "3", "--csv"});
    ExpectStoppedWith(0, 70000);
    EXPECT_EQ(tool.readAllStandardError(), QByteArray());

    // The rows the documented model gives for these frames: CS 16, LWT 0,
    // no SFILT, the jitter of seed 4 drawn by each read of 206 in turn.
    std::vector<ModuleCommand> frames;
    QByteArray expected = "velocity,lw_min,lw_mean,lw_max,lw_std,at_mean,flag\n";
    // The jitter must be drawn once per LoadWatch read, in the order of those reads (velocity by
    // velocity, sample by sample), to line up with the module's own draws.
    TLoadJitter jitter(4);
    for (int32_t v : {10000, 20000, 30000, 40000}) {
        // Each velocity opens with acceleration, stop-on-stall 0 and rotate, in that order.
        frames.push_back(Frame(kCmdSetParameter, kParAcceleration, 70000));
        frames.push_back(Frame(kCmdSetParameter, kParStopOnStall, 0));
        frames.push_back(Frame(kCmdRotate, 0, v));
        TLoadInputs in;
        in.velocity = v;
        in.currentScale = 16;
        in.load = 30;
        std::vector<TSweepSample> samples;
        for (int i = 0; i < 3; ++i) {
            // Each sample reads LoadWatch, AmpTrim and flags in this order; a change in that order
            // changes the expected frames.
            for (uint8_t p : {kParLoadWatch, kParAmpTrim, kParFlags})
                frames.push_back(Frame(kCmdGetParameter, p, 0));
            TSweepSample s;
            s.loadWatch = LoadWatchReading(in, jitter.Next(false)).value;
            s.ampTrim = 16;
            // The flag is taken from the reading without jitter.
            s.flags = LoadWatchReading(in, 0).flag ? 1 : 0;
            samples.push_back(s);
        }
        expected += SweepCsvRow(SummariseSweepStep(v, samples)).toLatin1() + '\n';
    }
    for (const ModuleCommand& f : StopFrames(70000))
        frames.push_back(f);
    std::vector<ModuleCommand> sent = sim.Frames();
    ASSERT_GT(sent.size(), frames.size());
    // Anything the tool sent beyond the expected frames must be a flag poll; the cast keeps the
    // iterator offset signed.
    for (auto it = sent.begin() + static_cast<std::ptrdiff_t>(frames.size()); it != sent.end(); ++it)
        EXPECT_EQ(*it, Frame(kCmdGetParameter, kParFlags, 0)) << "only the flags, until it stands still";
    // The list is cut back to the expected length, so the whole prefix is compared frame by frame.
    sent.resize(frames.size());
    EXPECT_EQ(sent, frames);
    const QByteArray out = tool.readAllStandardOutput();
    EXPECT_EQ(out, expected);
    // The last row ends with lw_std 0.00, at_mean 16.00 and flag 1.
    EXPECT_TRUE(out.endsWith(",0.00,16.00,1\n")) << "the load stalls the motor at 40000 pps";
}

// Without --csv the tool prints one line per velocity beginning "V pps: loadWatch ". The Stop
// frames carry 1000 because no --acceleration is given.
TEST_F(SweepRun, LinesForPeopleWithoutCsv)
{
    Start({"--from", "-3000", "--to", "-1000", "--steps", "2", "--settle", "0", "--samples", "1"});
    ExpectStoppedWith(0, 1000);
    const QList<QByteArray> lines = tool.readAllStandardOutput().split('\n');
    // Output ending in '\n' splits into the two lines plus an empty final piece, hence three
    // entries.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("-3000 pps: loadWatch ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("-1000 pps: loadWatch ")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], QByteArray());
}

// Each way out of a run, brought about while the module holds back the
// reply to the second velocity's first read of 206.
TEST_F(SweepRun, EveryWayOutStopsTheMotorAndSaysWhy)
{
    // Each value of Way is one way the run ends; the switch below brings each one about.
    enum class Way { LostReply, Silent, SigInt, SigTerm, SignalInSettle, Unplug };
    const struct {
        const char* name;
        Way way;
        int exitCode;
        const char* stderrStart;
        bool stopped;  // the Stop frames reached the module
    } rows[] = {
        {"a reply lost", Way::LostReply, 1,
         "qrxm-db718: The board does not respond!\nqrxm-db718: the sweep ended after 0 of 3 velocities\n", true},
        {"SIGINT while a reply is awaited", Way::SigInt, 1, "qrxm-db718: interrupted after 1 of 3 velocities\n",
         true},
        {"SIGTERM while a reply is awaited", Way::SigTerm, 1, "qrxm-db718: interrupted after 1 of 3 velocities\n",
         true},
        {"SIGINT in the settle wait", Way::SignalInSettle, 1, "qrxm-db718: interrupted after 0 of 3 velocities\n",
         true},
        // Unanswered, the Stop frames still go out.
        {"the module falls silent", Way::Silent, 1, "qrxm-db718: The board does not respond!\n", true},
        {"the module unplugged", Way::Unplug, 1, "qrxm-db718: ", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The module is restarted and its record cleared for every row, so frames, holds and
        // silence from the row before cannot leak into this one.
        sim.Stop();
        sim.ClearFrames();
        QString error;
        ASSERT_TRUE(sim.Start(&error));
        sim.SetSilent(false);
        // A settle of 600000 ms keeps the tool in its settle wait long enough for SIGINT to land
        // there; every other row settles for 0 ms.
        const int settle = row.way == Way::SignalInSettle ? 600000 : 0;
        // Dropping the AmpTrim reply makes the first sample of the first velocity fail, which is
        // why that row reports 0 of 3. Every other row except the settle one holds the first
        // LoadWatch reply instead.
        if (row.way == Way::LostReply)
            sim.DropReplyTo(kCmdGetParameter, kParAmpTrim);
        else if (row.way != Way::SignalInSettle)
            sim.HoldReplyTo(kCmdGetParameter, kParLoadWatch);
        Start({"--from", "1000", "--to", "3000", "--steps", "3", "--acceleration", "900", "--settle",
               QString::number(settle), "--samples", "1"});
        // The process id is needed so that ::kill can deliver real signals to the tool.
        const pid_t pid = static_cast<pid_t>(tool.processId());
        switch (row.way) {
        case Way::LostReply:
            break;
        case Way::SignalInSettle:
            // Three frames (acceleration, stop-on-stall, rotate) mean the first velocity is
            // running and the tool sits in its settle wait.
            ASSERT_TRUE(sim.WaitForFrames(3, 30000));  // the rotate is out
            ASSERT_EQ(::kill(pid, SIGINT), 0);
            break;
        case Way::Unplug:
            // Closing the peer while a reply is held takes the device away mid-read. The Stop
            // frames cannot arrive, so that row does not check them.
            ASSERT_TRUE(sim.WaitReplyHeld(30000));
            sim.ClosePeer();
            break;
        default:
            // Releasing the first held reply lets velocity one finish with its one sample. The
            // hold is then set again, so it catches the second velocity's first LoadWatch read.
            ASSERT_TRUE(sim.WaitReplyHeld(30000));
            // The second velocity: the first one's row is out.
            sim.ReleaseReply();
            sim.HoldReplyTo(kCmdGetParameter, kParLoadWatch);
            ASSERT_TRUE(sim.WaitReplyHeld(30000));
            // Silence, or the signal, is set up while the reply is still held, so the event is
            // already there when the release comes.
            if (row.way == Way::Silent)
                sim.SetSilent(true);
            else
                ASSERT_EQ(::kill(pid, row.way == Way::SigInt ? SIGINT : SIGTERM), 0);
            // With the signal pending when this reply arrives, one velocity has finished, matching
            // "after 1 of 3".
            sim.ReleaseReply();
            break;
        }
        ASSERT_TRUE(EndsWithin(tool, 30000));
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tool.exitCode(), row.exitCode);
        const QByteArray err = tool.readAllStandardError();
        EXPECT_TRUE(err.startsWith(row.stderrStart)) << err.toStdString();
        // The unplug message must also name the device path.
        if (row.way == Way::Unplug) {
            EXPECT_TRUE(err.startsWith(("qrxm-db718: " + sim.DevicePath() + " was unplugged.\n").toUtf8()))
                << err.toStdString();
        }
        const std::vector<ModuleCommand> frames = sim.Frames();
        ASSERT_GE(frames.size(), 2u);
        // Every row needs at least two recorded frames; only the rows whose Stop could reach the
        // module check that those two frames end the record.
        if (row.stopped) {
            EXPECT_EQ(std::vector<ModuleCommand>(frames.end() - 2, frames.end()), StopFrames(900));
        }
    }
}

} // namespace
