// The sub-commands, run as the real executable against a simulated module
// over a real pseudo-terminal, with real files in a temporary folder. That
// they give exactly what the window gives is checked beside the window, in
// windowfiles/CommandLineAndWindowTest.cpp; these run without it.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <set>
#include <random>
#include <thread>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "cli/BatchMode.h"
#include "cli/BatchTestSupport.h"
#include "cli/ToolProcess.h"
#include "discovery/FakeSysfs.h"
#include "link/ModuleParameters.h"
#include "config/FieldTable.h"
#include "link/Frame.h"
#include "sim/SimModule.h"
#include "support/FileFixtures.h"

using namespace batch_test;

// ---- the command line itself -----------------------------------------------

TEST(BatchArguments, SubCommandsAndTheirOptions)
{
    struct Case {
        QStringList args;
        BatchCommand command;
        QString config, output, port;
        int cycles;
    };
    // Positional arguments combine with --port in either spelling and in any order. -- ends the
    // options, so -odd.953 is taken as the output file. --cycles defaults to 1, and -h after a
    // sub-command still asks for help.
    const std::vector<Case> cases = {
        {{"export", "a.953", "b.c"}, BatchCommand::Export, "a.953", "b.c", "", 1},
        {{"apply", "a.953", "--port", "/dev/ttyACM0"}, BatchCommand::Apply, "a.953", "", "/dev/ttyACM0", 1},
        {{"apply", "--port=/dev/pts/3", "a b.953"}, BatchCommand::Apply, "a b.953", "", "/dev/pts/3", 1},
        {{"read", "--port", "/tmp/p", "out.953"}, BatchCommand::Read, "", "out.953", "/tmp/p", 1},
        {{"read", "--port", "/tmp/p", "--", "-odd.953"}, BatchCommand::Read, "", "-odd.953", "/tmp/p", 1},
        {{"status", "--port", "/tmp/p"}, BatchCommand::Status, "", "", "/tmp/p", 1},
        {{"status", "--cycles", "12", "--port", "/tmp/p"}, BatchCommand::Status, "", "", "/tmp/p", 12},
        {{"status", "--port", "/tmp/p", "--cycles=3"}, BatchCommand::Status, "", "", "/tmp/p", 3},
        {{"--help"}, BatchCommand::Help, "", "", "", 1},
        {{"status", "-h"}, BatchCommand::Help, "", "", "", 1},
        {{"--version"}, BatchCommand::Version, "", "", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        // A good command line leaves error empty and fills only the fields its sub-command uses.
        const BatchRequest r = ParseBatchArguments(c.args);
        EXPECT_EQ(r.error, QString());
        EXPECT_EQ(r.command, c.command);
        EXPECT_EQ(r.config, c.config);
        EXPECT_EQ(r.output, c.output);
        EXPECT_EQ(r.port, c.port);
        EXPECT_EQ(r.cycles, c.cycles);
    }
}

TEST(BatchArguments, WrongCommandLinesAreRefused)
{
    // Refused lines include wrong counts of file arguments and a --port where none belongs or none
    // is given. Others are an empty --port=, --cycles on read or with a negative or non-numeric
    // count, a second --port, and options unknown to the sub-command; ports takes no port, file or
    // bare --root.
    const std::vector<QStringList> cases = {
        {"export", "a.953"},
        {"export", "a.953", "b.c", "c.c"},
        {"export", "a.953", "b.c", "--port", "/tmp/p"},
        {"apply", "a.953"},
        {"apply", "--port", "/tmp/p"},
        {"apply", "a.953", "--port"},
        {"apply", "a.953", "--port="},
        {"read", "--port", "/tmp/p"},
        {"read", "--port", "/tmp/p", "out.953", "--cycles", "2"},
        {"status", "--port", "/tmp/p", "extra"},
        {"status", "--port", "/tmp/p", "--cycles", "-2"},
        {"status", "--port", "/tmp/p", "--cycles", "many"},
        {"status", "--port", "/tmp/p", "--port", "/tmp/q"},
        {"status", "--port", "/tmp/p", "--verbose"},
        {"status"},
        {"status", "--port", "/tmp/p", "--json"},
        {"ports", "--port", "/tmp/p"},
        {"ports", "list.txt"},
        {"ports", "--csv"},
        {"ports", "--root"},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        EXPECT_FALSE(ParseBatchArguments(args).error.isEmpty());
    }
}

TEST(BatchArguments, OnlySubCommandsLeaveTheWindow)
{
    // Builds a null-terminated argv as main receives it, so IsBatchCommand is tested on the same
    // shape of input.
    const auto batch = [](std::vector<const char*> words) {
        std::vector<char*> argv;
        for (const char* w : words)
            argv.push_back(const_cast<char*>(w));
        argv.push_back(nullptr);
        return IsBatchCommand(static_cast<int>(words.size()), argv.data());
    };
    EXPECT_TRUE(batch({"qrxm-db718", "export", "a", "b"}));
    EXPECT_TRUE(batch({"qrxm-db718", "status"}));
    EXPECT_TRUE(batch({"qrxm-db718", "--help"}));
    EXPECT_TRUE(batch({"qrxm-db718", "--version"}));
    // No sub-command, or only the window's own options, keeps the window.
    EXPECT_FALSE(batch({"qrxm-db718"}));
    EXPECT_FALSE(batch({"qrxm-db718", "--port", "/tmp/p"}));
    EXPECT_FALSE(batch({"qrxm-db718", "--simulate"}));
    // A mistyped sub-command is a usage error of its own, not the window.
    for (const char* word : {"stauts", "STATUS", "-", "export.953"}) {
        SCOPED_TRACE(word);
        EXPECT_TRUE(batch({"qrxm-db718", word}));
        const QString error = ParseBatchArguments({QString::fromLatin1(word)}).error;
        EXPECT_TRUE(error.contains(QStringLiteral("the sub-commands are export, apply, read, status"))) << error.toStdString();
    }
}

TEST(BatchProcess, AMistypedSubCommandIsAUsageError)
{
    for (const QStringList& args : {QStringList{"stauts"}, QStringList{"STATUS", "--port", "/dev/null"}}) {
        // A mistyped sub-command exits with 2, the usage code. The message names the word and
        // lists the sub-commands, and nothing goes to standard output.
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, 2) << run;
        EXPECT_TRUE(run.err.contains(QStringLiteral("unknown sub-command '%1'").arg(args.front()))) << run;
        EXPECT_TRUE(run.err.contains(QStringLiteral("export, apply, read, status"))) << run;
        EXPECT_TRUE(run.out.isEmpty()) << run;
    }
    // Behind the window's options too, where a display is there to open it.
    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the window run without a display. If the usage check did not
    // come first, the window would open and EndsWithin would fail.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    window.setProcessEnvironment(env);
    window.start(kTool, {"--port", "/dev/null", "stauts"});
    ASSERT_TRUE(EndsWithin(window, 20000)) << "the window opened";
    EXPECT_EQ(window.exitCode(), 2);
    EXPECT_TRUE(window.readAllStandardError().contains("unknown sub-command 'stauts'"));
}

TEST(BatchArguments, StatusLineFormat)
{
    StatusReading r;
    EXPECT_EQ(StatusLine(r), QStringLiteral("AT=0 MSTEP=0 PHA=0 PHB=0 LW=0 FLAGS=00 LWPIN=0"));
    // values fills AT, MSTEP, LW, FLAGS and LWPIN in that order; PHA and PHB are derived from
    // MSTEP. The expected lines here and in the status test fit PHA as bit 9 and PHB as bit 9 XOR
    // bit 8: 709 gives 1 and 1, 300 gives 0 and 1, 800 gives 1 and 0.
    r.values = {255, 65535, 65535, 0x0A, 1};  // position 65535: bits 9 and 8 set, so PHA=1 PHB=0
    EXPECT_EQ(StatusLine(r), QStringLiteral("AT=255 MSTEP=65535 PHA=1 PHB=0 LW=65535 FLAGS=0A LWPIN=1"));
    r.Store(StatusValue::Flags, 0xFF);
    // FLAGS is printed as two upper-case hex digits.
    EXPECT_TRUE(StatusLine(r).contains(QStringLiteral(" FLAGS=FF ")));
}

TEST(BatchProcess, HelpAndVersionNeedNoDisplay)
{
    const ToolRun help = RunTool({"--help"});
    EXPECT_TRUE(Succeeded(help)) << help;
    // The help must list each sub-command's synopsis and the version option.
    for (const char* word : {"export CONFIG.953 OUT.c", "apply CONFIG.953 --port PATH", "read --port PATH OUT.953",
                             "status --port PATH [--cycles N]", "--version"})
        EXPECT_TRUE(help.out.contains(QLatin1String(word))) << word;
    const ToolRun subHelp = RunTool({"status", "--help"});
    EXPECT_TRUE(Succeeded(subHelp)) << subHelp;
    // Help asked for after a sub-command is the same general help.
    EXPECT_EQ(subHelp.out, help.out);

    const ToolRun version = RunTool({"--version"});
    EXPECT_TRUE(Succeeded(version)) << version;
    // QRXM_VERSION is a build-time string literal joined to the expected line.
    EXPECT_EQ(version.out, QStringLiteral("qrxm-db718 " QRXM_VERSION "\n"));

    // An invalid option value is a usage error (exit 2) whose message names the option, with
    // nothing printed to standard output.
    const ToolRun wrong = RunTool({"status", "--cycles", "-1", "--port", "/dev/null"});
    EXPECT_EQ(wrong.exitCode, 2) << wrong;
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("--cycles"))) << wrong;
    EXPECT_TRUE(wrong.out.isEmpty());
}

// The help is built from the sub-command, status and CSV tables; the file
// holds the text as it was written by hand, so a table that drifts from it
// shows here. A deliberate change of the help changes the file too.
TEST(BatchProcess, HelpIsTheTextOfItsFile)
{
    QFile file(QStringLiteral(QRXM_SOURCE_DIR "/tests/cli/fixtures/help.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString expected = QString::fromUtf8(file.readAll());
    // Both the text built in this process and the executable's printed help must match the file
    // byte for byte.
    EXPECT_EQ(BatchUsage().toStdString(), expected.toStdString());
    const ToolRun help = RunTool({"--help"});
    ASSERT_TRUE(Succeeded(help)) << help;
    EXPECT_EQ(help.out.toStdString(), expected.toStdString());
}

// ---- read, then apply ------------------------------------------------------

TEST_F(BatchModeTest, ReadThenApplyCarriesTheRegistersToAnotherModule)
{
    // The register parameters of both groups of modes; TST (185) is not part
    // of a configuration file, so it stays at the module's default 0.
    const std::vector<uint8_t> registers = {140, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171,
                                            172, 173, 174, 175, 176, 177, 178, 179, 183, 184, 185, 6};
    // Each case writes its values into a fresh source simulator and reads them into a file. That
    // file is then applied to a second fresh simulator, and every listed register is compared.
    const std::vector<std::pair<const char*, std::map<uint8_t, int32_t>>> cases = {
        {"standard",
         {{160, 0}, {161, 1}, {140, 6}, {162, 3}, {163, 0}, {164, 2}, {165, 14}, {166, 6}, {167, 11}, {184, 1},
          {168, 1}, {169, 3}, {170, 9}, {171, 2}, {172, 13}, {173, 1}, {174, -37}, {6, 27}, {175, 2}, {176, 1},
          {177, 1}, {178, 3}, {179, 1}, {183, 1}, {185, 0}}},
        {"const. Toff",
         {{160, 1}, {161, 0}, {140, 2}, {162, 1}, {163, 1}, {164, 3}, {165, 7}, {166, 5}, {167, 3}, {184, 0},
          {168, 0}, {169, 1}, {170, 4}, {171, 1}, {172, 7}, {173, 0}, {174, 45}, {6, 9}, {175, 1}, {176, 3},
          {177, 0}, {178, 2}, {179, 0}, {183, 0}, {185, 0}}},
    };
    for (const auto& [name, parameters] : cases) {
        SCOPED_TRACE(name);
        auto source = StartSim();
        for (const auto& [number, value] : parameters)
            source->SetParameter(number, value);
        const QString saved = Path("from-module.953");
        // Removed first, so the isFile check proves this run wrote it.
        QFile::remove(saved);
        const ToolRun read = RunTool({"read", "--port", source->DevicePath(), saved});
        ASSERT_TRUE(Succeeded(read)) << read;
        ASSERT_TRUE(QFileInfo(saved).isFile());
        // Reads only: nothing was written to the source module.
        for (const ModuleCommand& f : source->Frames())
            EXPECT_EQ(f[1], kCmdGetParameter);

        auto target = StartSim();
        const ToolRun apply = RunTool({"apply", saved, "--port", target->DevicePath()});
        ASSERT_TRUE(Succeeded(apply)) << apply;
        for (uint8_t number : registers)
            EXPECT_EQ(target->Parameter(number), source->Parameter(number)) << "parameter " << int(number);
    }
}

// ---- status ----------------------------------------------------------------

TEST_F(BatchModeTest, StatusPrintsOneLinePerCycleFromTheModulesValues)
{
    struct Case {
        QStringList extra;
        std::map<uint8_t, int32_t> status;
        QString line;
        int cycles;
    };
    // Worked numbers: 287 & 0xFF = 31 gives AT=31, and 70000 − 65536 = 4464 gives LW=4464.
    const std::vector<Case> cases = {
        // Only the low byte of 180 and the low 16 bits of 206 count.
        {{"--cycles", "3"}, {{180, 287}, {182, 709}, {206, 70000}, {208, 0x81}, {207, 1}},
         "AT=31 MSTEP=709 PHA=1 PHB=1 LW=4464 FLAGS=81 LWPIN=1", 3},
        {{}, {{180, 5}, {182, 300}, {206, 0}, {208, 0x24}, {207, 0}},
         "AT=5 MSTEP=300 PHA=0 PHB=1 LW=0 FLAGS=24 LWPIN=0", 1},
        {{"--cycles=2"}, {{180, 0}, {182, 800}, {206, 511}, {208, 0}, {207, 2}},
         "AT=0 MSTEP=800 PHA=1 PHB=0 LW=511 FLAGS=00 LWPIN=0", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        auto sim = StartSim();
        for (const auto& [number, value] : c.status)
            sim->OverrideStatus(number, value);
        const ToolRun run = RunTool(QStringList{"status", "--port", sim->DevicePath()} + c.extra);
        ASSERT_TRUE(Succeeded(run)) << run;
        QStringList expected;
        for (int i = 0; i < c.cycles; ++i)
            expected << c.line;
        // One status line per cycle, each ending in a newline, and nothing else on standard
        // output.
        EXPECT_EQ(run.out, expected.join(u'\n') + u'\n');

        // Whole cycles one after the other, nothing else: no Get of the
        // register groups, no overlapping poll.
        std::vector<ModuleCommand> cycles;
        // The expected traffic is the same five reads per cycle, in this order, repeated once per
        // cycle.
        for (int i = 0; i < c.cycles; ++i) {
            for (const ModuleCommand& f : GetFrames({180, 182, 206, 208, 207}))
                cycles.push_back(f);
        }
        EXPECT_EQ(Hex(sim->Frames()).toStdString(), Hex(cycles).toStdString());
    }
}

// ---- failures ----------------------------------------------------------------

TEST_F(BatchModeTest, APortThatDoesNotOpenFailsEveryModuleCommand)
{
    const QString config = Path("ok.953");
    WriteAll(config, ConfigText(StandardSettings()));
    const QString missing = Path("no-such-port");
    const QString out = Path("out.953");
    // Each sub-command that needs the module is run against a port path that does not exist.
    const std::vector<QStringList> cases = {
        {"apply", config, "--port", missing},
        {"read", "--port", missing, out},
        {"status", "--port", missing, "--cycles", "3"},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.front().toStdString());
        const ToolRun run = RunTool(args);
        EXPECT_TRUE(run.finished);
        EXPECT_NE(run.exitCode, 0) << run;
        EXPECT_TRUE(run.err.contains(QStringLiteral("Could not open port!"))) << run;
        EXPECT_TRUE(run.out.isEmpty()) << run;
        // A failed run never leaves the output file behind.
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

TEST_F(BatchModeTest, ASilentModuleFailsWithTheExchangesMessage)
{
    const QString config = Path("ok.953");
    WriteAll(config, ConfigText(StandardSettings()));
    const QString out = Path("out.953");
    struct Case {
        QStringList args;
        size_t framesSent;  // the exchange stops at the first unanswered frame
    };
    // The port is appended per case below, since each case needs its own fresh simulator.
    const std::vector<Case> cases = {
        {{"apply", config}, 1},
        {{"read", out}, 1},
        {{"status", "--cycles", "3"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front().toStdString());
        auto sim = StartSim();
        sim->SetSilent(true);
        const ToolRun run = RunTool(c.args + QStringList{"--port", sim->DevicePath()});
        EXPECT_TRUE(run.finished);
        EXPECT_NE(run.exitCode, 0) << run;
        EXPECT_TRUE(run.err.contains(QStringLiteral("The board does not respond!"))) << run;
        EXPECT_TRUE(run.out.isEmpty()) << run;
        // The run gives up at the first unanswered frame, with no retry, so exactly one frame was
        // sent.
        EXPECT_EQ(sim->Frames().size(), c.framesSent);
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

TEST_F(BatchModeTest, AStatusCycleThatFailsLaterStillFails)
{
    // The module answers the first cycle and then falls silent: the lines of
    // the cycles that completed stay, the command fails.
    auto sim = StartSim();
    // A fixed value of 7 so every line printed before the silence starts with AT=7.
    sim->OverrideStatus(180, 7);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Runs without any display setting, as a script would.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QRXM_BINARY_DIR "/qrxm-db718"),
                  {"status", "--port", sim->DevicePath(), "--cycles", "1000000"});
    ASSERT_TRUE(process.waitForStarted(30000));
    // The first frame of the second cycle: the first one has been printed.
    ASSERT_TRUE(sim->WaitForFrames(6, 30000));
    sim->SetSilent(true);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_NE(process.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("The board does not respond!"))) << err.toStdString();
    // Only the lines of cycles that completed before the silence; there may be one or more.
    const QStringList lines = QString::fromLocal8Bit(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_GE(lines.size(), 1);
    for (const QString& line : lines)
        EXPECT_TRUE(line.startsWith(QStringLiteral("AT=7 MSTEP="))) << line.toStdString();
}

TEST_F(BatchModeTest, FilesThatCannotBeReadOrWrittenFail)
{
    const QString config = Path("ok.953");
    WriteAll(config, ConfigText(StandardSettings()));
    const QString missing = Path("missing.953");
    const QString noFolder = Path("no-folder/out");

    {
        SCOPED_TRACE("unwritable OUT.c");
        const ToolRun run = RunTool({"export", config, noFolder + ".c"});
        EXPECT_NE(run.exitCode, 0) << run;
        EXPECT_TRUE(run.err.contains(QStringLiteral("File write error!"))) << run;
    }
    // A missing file and a folder given as CONFIG both fail to read.
    for (const QString& bad : {missing, dir.path()}) {
        SCOPED_TRACE(bad.toStdString());
        const QString out = Path("out.c");
        const ToolRun run = RunTool({"export", bad, out});
        EXPECT_NE(run.exitCode, 0) << run;
        EXPECT_TRUE(run.err.contains(QStringLiteral("Cannot read configuration file ") + bad)) << run;
        EXPECT_FALSE(QFileInfo::exists(out));
    }
    {
        // A missing file must not reach the module as all defaults.
        SCOPED_TRACE("apply of a missing CONFIG");
        auto sim = StartSim();
        const ToolRun run = RunTool({"apply", missing, "--port", sim->DevicePath()});
        EXPECT_NE(run.exitCode, 0) << run;
        EXPECT_TRUE(run.err.contains(QStringLiteral("Cannot read configuration file ") + missing)) << run;
        // The apply fails before any frame reaches the module.
        EXPECT_TRUE(sim->Frames().empty());
    }
    {
        SCOPED_TRACE("unwritable OUT.953");
        auto sim = StartSim();
        const ToolRun run = RunTool({"read", "--port", sim->DevicePath(), noFolder + ".953"});
        EXPECT_NE(run.exitCode, 0) << run;
        // The read's error names the file it could not write.
        EXPECT_TRUE(run.err.contains(noFolder + ".953")) << run;
    }
}

// ---- what a script can rely on ---------------------------------------------

TEST_F(BatchModeTest, ANoisyLinkGivesTheRightValuesOrFails)
{
    const std::map<uint8_t, int32_t> status = {{180, 287}, {182, 709}, {206, 511}, {208, 0x81}, {207, 1}};
    const QString line = QStringLiteral("AT=31 MSTEP=709 PHA=1 PHB=1 LW=511 FLAGS=81 LWPIN=1");
    // Each noise is sent by the simulator ahead of every reply, and the tool must skip it to find
    // the frame.
    const QByteArray noises[] = {QByteArray("\r\nQRXM-DB-718 boot\r\n"), QByteArray("\x00\xFF", 2),
                                 QByteArray(1, '\xFF')};
    // The registers as a clean link reads them.
    auto clean = StartSim();
    // The same register values read over a clean link give the reference file the noisy reads must
    // match.
    for (const ParamWrite& w : SetSequence(RegisterGroup::LwsConf, StandardSettings()))
        clean->SetParameter(w.parameter, w.value);
    const ToolRun cleanRead = RunTool({"read", "--port", clean->DevicePath(), Path("clean.953")});
    ASSERT_TRUE(Succeeded(cleanRead)) << cleanRead;

    for (const QByteArray& noise : noises) {
        SCOPED_TRACE(noise.toHex().toStdString());
        auto sim = StartSim();
        sim->SetNoiseBeforeReplies(noise);
        for (const auto& [number, value] : status)
            sim->OverrideStatus(number, value);
        const ToolRun run = RunTool({"status", "--port", sim->DevicePath(), "--cycles", "6"});
        ASSERT_TRUE(Succeeded(run)) << run;
        // Six identical lines: noise must never turn into a different value.
        EXPECT_EQ(run.out, QStringList(6, line).join(u'\n') + u'\n');

        for (const ParamWrite& w : SetSequence(RegisterGroup::LwsConf, StandardSettings()))
            sim->SetParameter(w.parameter, w.value);
        const QString saved = Path("noisy.953");
        const ToolRun read = RunTool({"read", "--port", sim->DevicePath(), saved});
        ASSERT_TRUE(Succeeded(read)) << read;
        // The file read over a noisy link must equal the clean one byte for byte.
        EXPECT_EQ(ReadAll(saved).toStdString(), ReadAll(Path("clean.953")).toStdString());
    }
}

TEST_F(BatchModeTest, ALineThatFloodsBytesIsNoModule)
{
    // The wrong port chosen: a device that streams zeros or random bytes
    // and never answers. Nine zeros have a good checksum, and random bytes
    // hold a window with one every few hundred bytes.
    const QString config = Path("ok.953");
    WriteAll(config, ConfigText(StandardSettings()));
    for (const bool zeros : {true, false}) {
        SCOPED_TRACE(zeros ? "zeros" : "random bytes");
        auto sim = StartSim();
        sim->SetSilent(true);
        std::atomic<bool> stop{false};
        std::thread flood([&] {
            // A fixed seed makes the random bytes the same on each run, so a failure can be
            // repeated.
            std::mt19937 random(3);
            QByteArray chunk(64, '\0');
            while (!stop) {
                for (char& c : chunk)
                    c = zeros ? '\0' : static_cast<char>(random());
                sim->InjectBytes(chunk);
                // A 64-byte chunk every 5 ms, until stop is set.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const QString out = Path("flooded.953");
        const std::vector<QStringList> runs = {
            {"status", "--port", sim->DevicePath()},
            {"read", "--port", sim->DevicePath(), out},
            {"apply", config, "--port", sim->DevicePath()},
        };
        for (const QStringList& args : runs) {
            SCOPED_TRACE(args.front().toStdString());
            const ToolRun run = RunTool(args);
            // Exactly exit code 1, the failure code, not a crash and not the usage code 2.
            EXPECT_EQ(run.exitCode, 1) << run;
            EXPECT_TRUE(run.err.contains(QStringLiteral("The board does not respond!"))) << run;
            EXPECT_TRUE(run.out.isEmpty()) << run;
        }
        EXPECT_FALSE(QFileInfo::exists(out));
        // Stopped and joined before the iteration ends, since the thread uses sim by reference and
        // sim is destroyed at the end of the iteration.
        stop = true;
        flood.join();
    }
}

TEST_F(BatchModeTest, ExportToADashWritesToStandardOutput)
{
    const QString config = Path("settings.953");
    WriteAll(config, ConfigText(StandardSettings()));
    // The export written to a file is the reference for the printed one.
    const ToolRun file = RunTool({"export", config, Path("out.c")});
    ASSERT_TRUE(Succeeded(file)) << file;
    QProcess tool;
    // Run in the temporary folder, so a file wrongly named "-" would appear there and be caught
    // below.
    tool.setWorkingDirectory(dir.path());
    tool.start(kTool, {"export", config, "-"});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0);
    EXPECT_EQ(tool.readAllStandardError(), QByteArray());
    QList<QByteArray> printed = tool.readAllStandardOutput().split('\n');
    QList<QByteArray> written = ReadAll(Path("out.c")).split('\n');
    // 18 pieces after splitting on newlines, the same count in both outputs.
    ASSERT_EQ(printed.size(), 18);
    ASSERT_EQ(written.size(), 18);
    printed[1] = written[1];  // the creation date
    EXPECT_EQ(printed, written);
    EXPECT_FALSE(QFileInfo::exists(Path("-")));
}

// Names that are no UTF-8 reach the system as given or not at all: Qt's
// own conversion would make another name of them.
TEST_F(BatchModeTest, FileNamesAreTakenByteForByte)
{
    const QString config = Path("settings.953");
    WriteAll(config, ConfigText(StandardSettings()));
    // The folder's path as bytes, the form the system calls below need.
    const QByteArray folder = QFile::encodeName(dir.path());
    // A port reached through a link whose name is no UTF-8.
    auto sim = StartSim();
    // A link whose name holds a lone 0xE9 byte, which is not valid UTF-8 on its own.
    const QByteArray link = folder + "/p\xe9rt";
    ASSERT_EQ(::symlink(QFile::encodeName(sim->DevicePath()).constData(), link.constData()), 0);
    // The arguments go in as bytes through the shell: a QStringList cannot hold them.
    const auto runWithBytes = [&](const QString& script) {
        // Runs sh -c with $0 as the tool, $1 as CONFIG and $2 as the folder. printf's octal escape
        // \351 writes the same single byte into each name.
        return RunTool({"-c", script, kTool, config, dir.path()}, RuntimeDir::Given, QStringLiteral("/bin/sh"));
    };
    const ToolRun read =
        runWithBytes(QStringLiteral("exec \"$0\" read --port \"$2/$(printf 'p\\351rt')\" \"$2/$(printf 'r\\351ad.953')\""));
    EXPECT_TRUE(Succeeded(read)) << read;
    const ToolRun exported = runWithBytes(
        QStringLiteral("exec \"$0\" export \"$2/$(printf 'r\\351ad.953')\" \"$2/$(printf 'x\\351y.c')\""));
    EXPECT_TRUE(Succeeded(exported)) << exported;
    // Exactly these names, and nothing under another one.
    std::set<QByteArray> names;
    // readdir yields the raw bytes of each name, bypassing any Qt conversion.
    if (DIR* listing = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(listing))
            names.insert(entry->d_name);
        ::closedir(listing);
    }
    // Exactly these entries: a converted name would show up as an extra entry.
    const std::set<QByteArray> expected = {".", "..", "settings.953", "p\xe9rt", "r\xe9" "ad.953", "x\xe9y.c"};
    EXPECT_EQ(names, expected);
    // Qt's own removal of the folder cannot reach them either.
    for (const QByteArray& name : names)
        if (name != "." && name != "..")
            ::unlink(folder + '/' + name);
}

// A configuration that cannot be loaded is refused before the port opens:
// no defaults reach the module, no export is written.
TEST_F(BatchModeTest, AConfigurationThatCannotBeLoadedIsRefused)
{
    const QString huge = Path("huge.953");
    WriteAll(huge, ConfigText(StandardSettings()));
    // Resizing makes a sparse 70 MiB file, quick to create, beyond the size the loader reads.
    ASSERT_TRUE(QFile::resize(huge, qint64(70) * 1024 * 1024));  // sparse
    const QString notes = Path("notes.953");
    // Readable settings text that is not a configuration file.
    WriteAll(notes, "; motor settings for bench 3\r\n[Notes]\r\nIntpol=1\r\n");
    const std::pair<QString, QString> rows[] = {
        {huge, QStringLiteral("Cannot read configuration file %1: larger than 4 MiB").arg(huge)},
        {notes, QStringLiteral("%1 is not a configuration file.").arg(notes)},
    };
    const QString out = Path("out.c");
    for (const auto& [config, message] : rows) {
        SCOPED_TRACE(config.toStdString());
        // The whole standard error must be this one line, with the program name as its prefix.
        const QString expected = QStringLiteral("qrxm-db718: ") + message + u'\n';
        const ToolRun exported = RunTool({"export", config, out});
        EXPECT_EQ(exported.exitCode, 1) << exported;
        EXPECT_EQ(exported.err, expected);
        EXPECT_FALSE(QFile::exists(out));

        auto sim = StartSim();
        const ToolRun applied = RunTool({"apply", config, "--port", sim->DevicePath()});
        EXPECT_EQ(applied.exitCode, 1) << applied;
        EXPECT_EQ(applied.err, expected);
        // Refused before the port opens, so the module saw no frame.
        EXPECT_TRUE(sim->Frames().empty()) << "no defaults went to the module";
    }

    const ToolRun missing = RunTool({"export", Path("none.953"), out});
    EXPECT_EQ(missing.exitCode, 1) << missing;
    // A missing file fails with the same prefix; the rest of the message is not pinned.
    EXPECT_TRUE(missing.err.startsWith(QStringLiteral("qrxm-db718: Cannot read configuration file "))) << missing;
}

TEST_F(BatchModeTest, AnExportThatCannotBeWrittenChangesNoFile)
{
    const QString config = Path("settings.953");
    WriteAll(config, ConfigText(StandardSettings()));
    const QString existing = Path("existing.c");
    WriteAll(existing, "// kept\r\n");
    const QString fresh = Path("fresh.c");
    // No room to write: a file-size limit of zero, its signal ignored so
    // that the write fails instead of ending the process.
    for (const QString& target : {existing, fresh}) {
        // Under sh, trap '' XFSZ ignores the file-size signal and ulimit -f 0 allows no growth.
        // exec then runs the tool with the remaining arguments.
        const ToolRun run = RunTool({"-c", "trap '' XFSZ; ulimit -f 0; exec \"$0\" \"$@\"", kTool, "export", config,
                                     target},
                                    RuntimeDir::Given, QStringLiteral("/bin/sh"));
        EXPECT_EQ(run.exitCode, 1) << run;
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("qrxm-db718: File write error!\n"))) << run;
    }
    // The failed export leaves an existing file unchanged and creates none.
    EXPECT_EQ(ReadAll(existing), "// kept\r\n");
    EXPECT_FALSE(QFile::exists(fresh));

    // A pipe nobody reads is refused at once instead of waiting for a reader.
    const QString fifo = Path("pipe.c");
    // A named pipe with no reader: opening it to write would block, so the tool must fail at once.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const ToolRun piped = RunTool({"export", config, fifo});
    EXPECT_EQ(piped.exitCode, 1) << piped;
    EXPECT_TRUE(piped.err.startsWith(QStringLiteral("qrxm-db718: File write error!\n"))) << piped;
}

// read writes its file once, whole, at the end: a full disk leaves the file
// that was there as it was, and a run stopped at any moment leaves the old
// file or the complete new one, never a part.
TEST_F(BatchModeTest, ReadWritesItsFileOnceAndWhole)
{
    auto sim = StartSim();
    for (const ParamWrite& w : SetSequence(RegisterGroup::LwsConf, StandardSettings()))
        sim->SetParameter(w.parameter, w.value);
    // What a read adds to a file holding notes of the user's.
    const QByteArray old = "[Notes]\r\nText=" + QByteArray(300, 'n') + "\r\n\r\n[DRVCTRL]\r\nIntpol=1\r\n";
    const QString clean = Path("clean.953");
    WriteAll(clean, old);
    const ToolRun cleanRead = RunTool({"read", "--port", sim->DevicePath(), clean});
    ASSERT_TRUE(Succeeded(cleanRead)) << cleanRead;
    const QByteArray complete = ReadAll(clean);
    // The complete file exceeds 512 bytes, so it cannot fit in the room allowed below.
    ASSERT_GT(complete.size(), 512);

    const QString existing = Path("existing.953");
    WriteAll(existing, old);
    const QString fresh = Path("fresh.953");
    // Room for 512 bytes or none: the first keys fit, the whole file does not.
    const std::pair<QString, const char*> rows[] = {{existing, "1"}, {fresh, "0"}};
    for (const auto& [target, blocks] : rows) {
        SCOPED_TRACE(target.toStdString());
        const ToolRun run = RunTool({"-c", QStringLiteral("trap '' XFSZ; ulimit -f %1; exec \"$0\" \"$@\"").arg(blocks),
                                     kTool, "read", "--port", sim->DevicePath(), target},
                                    RuntimeDir::Given, QStringLiteral("/bin/sh"));
        EXPECT_EQ(run.exitCode, 1) << run;
        // The error names the file and the system's reason, then says the file was not written.
        EXPECT_TRUE(run.err.endsWith(QStringLiteral("qrxm-db718: Cannot write file %1: File too large.\nqrxm-db718: %1 was not written.\n")
                                         .arg(target)))
            << run;
    }
    EXPECT_EQ(ReadAll(existing), old);
    EXPECT_FALSE(QFile::exists(fresh));
    // The listing includes hidden files, so a temporary file left from the failed writes would
    // show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"clean.953", "existing.953"}));

    // Stopped the moment the file changes: by then it is complete.
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        WriteAll(existing, old);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(env);
        process.start(kTool, {"read", "--port", sim->DevicePath(), existing});
        ASSERT_TRUE(process.waitForStarted(30000));
        QByteArray seen = old;
        // Polls until the file changes or the process ends, then sends SIGTERM at once.
        while (seen == old && process.state() == QProcess::Running)
            seen = ReadAll(existing);
        ::kill(pid_t(process.processId()), SIGTERM);
        ASSERT_TRUE(process.waitForFinished(30000));
        if (seen != old) {
            // Whatever content was seen must already be the complete file.
            EXPECT_EQ(seen, complete) << "seen while it ran";
        }
        const QByteArray left = ReadAll(existing);
        // After the kill the file is either the old one or the complete new one, and no other file
        // is left.
        EXPECT_TRUE(left == old || left == complete) << left.constData();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"clean.953", "existing.953"}));
    }
}

// Run as root, the writers neither follow another user's link in a folder
// all may write to, nor take a replaced file from its owner.
TEST_F(BatchModeTest, AsRootTheWritersRespectOtherUsersFiles)
{
    // Creating files owned by another user needs root.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs files and links of another user";
    const QString config = Path("settings.953");
    WriteAll(config, ConfigText(StandardSettings()));
    auto sim = StartSim();
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString hidden = Path("root-only");
    ASSERT_TRUE(QDir().mkdir(hidden));
    ASSERT_EQ(chmod(QFile::encodeName(hidden).constData(), 0700), 0);
    const QString target = hidden + QStringLiteral("/target");
    WriteAll(target, "root's own");
    const QString shared = Path("tmp");
    ASSERT_TRUE(QDir().mkdir(shared));
    // A world-writable folder with the sticky bit, as shared temporary folders have.
    ASSERT_EQ(chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString planted = shared + QStringLiteral("/planted");
    ASSERT_EQ(symlink(QFile::encodeName(target).constData(), QFile::encodeName(planted).constData()), 0);
    // lchown gives the link itself, not its target, to another user.
    ASSERT_EQ(lchown(QFile::encodeName(planted).constData(), kNobody, kNoGroup), 0);
    const QString theirs = shared + QStringLiteral("/theirs");

    const std::vector<QStringList> commands = {{"export", config}, {"read", "--port", sim->DevicePath()}};
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.front().toStdString());
        const ToolRun refused = RunTool(command + QStringList{planted});
        EXPECT_EQ(refused.exitCode, 1) << refused;
        // The write through the other user's link is refused with this exact two-line message, and
        // the target keeps its content.
        EXPECT_EQ(refused.err, QStringLiteral("qrxm-db718: %1 is a link owned by another user.\n"
                                              "qrxm-db718: %1 was not written.\n")
                                   .arg(planted));
        EXPECT_EQ(ReadAll(target), "root's own");

        // Recreated empty before each command, owned by another user with mode 0640.
        WriteAll(theirs, QByteArray());
        ASSERT_EQ(chown(QFile::encodeName(theirs).constData(), kNobody, kNoGroup), 0);
        ASSERT_EQ(chmod(QFile::encodeName(theirs).constData(), 0640), 0);
        const ToolRun replaced = RunTool(command + QStringList{theirs});
        ASSERT_TRUE(Succeeded(replaced)) << replaced;
        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(theirs).constData(), &st), 0);
        // The file's content was replaced, but its owner, group and mode stayed those of the other
        // user.
        EXPECT_EQ(st.st_uid, kNobody);
        EXPECT_EQ(st.st_gid, kNoGroup);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_GT(st.st_size, 100);
    }
    // The root-only folder holds nothing but its original file.
    EXPECT_EQ(QDir(hidden).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("target")});
}

TEST_F(BatchModeTest, OnlyItsOwnLinesWithoutALoginSession)
{
    const QString config = Path("settings.953");
    WriteAll(config, ConfigText(StandardSettings()));
    // Run without a runtime folder: the export must print nothing at all.
    const ToolRun exported = RunTool({"export", config, Path("out.c")}, RuntimeDir::Missing);
    EXPECT_TRUE(Succeeded(exported)) << exported;
    EXPECT_EQ(exported.err, QString());
    EXPECT_EQ(exported.out, QString());

    auto sim = StartSim();
    sim->OverrideStatus(180, 5);
    const ToolRun status = RunTool({"status", "--port", sim->DevicePath()}, RuntimeDir::Missing);
    EXPECT_TRUE(Succeeded(status)) << status;
    EXPECT_EQ(status.err, QString());
    EXPECT_TRUE(status.out.startsWith(QStringLiteral("AT=5 "))) << status;
    // Exactly one line: no warning joins the status output.
    EXPECT_EQ(status.out.count(u'\n'), 1);
}

namespace {

TEST(BatchArguments, PortsTakesJsonAndARoot)
{
    // ports defaults to text output and the root "/".
    const BatchRequest plain = ParseBatchArguments({"ports"});
    EXPECT_EQ(plain.error, QString());
    EXPECT_EQ(plain.command, BatchCommand::Ports);
    EXPECT_FALSE(plain.json);
    EXPECT_EQ(plain.root, QStringLiteral("/"));
    const BatchRequest json = ParseBatchArguments({"ports", "--json", "--root=/tmp/copy"});
    EXPECT_EQ(json.error, QString());
    EXPECT_TRUE(json.json);
    EXPECT_EQ(json.root, QStringLiteral("/tmp/copy"));
}

TEST(BatchProcess, PortsListsWhatDiscoveryFinds)
{
    FakeSysfs sys;
    const FakeSysfs::Usb module = FakeSysfs::Module(QStringLiteral("QRXM-DB-718 Evaluation Module"), QStringLiteral("A1"));
    sys.AddAcm(QStringLiteral("ttyACM0"), module);
    FakeSysfs::Usb adapter;
    adapter.busPort = QStringLiteral("1-2");
    adapter.vendor = QStringLiteral("0403");
    adapter.product = QStringLiteral("6001");
    adapter.productName = QStringLiteral("Cables & Co");
    sys.AddUsbSerial(QStringLiteral("ttyUSB0"), adapter);
    sys.AddPnpUart(QStringLiteral("ttyS0"), 4);
    const QString ids = module.vendor + u':' + module.product;

    // The text table marks the module with *, shows - for missing fields and lists the ports
    // sorted by path.
    const ToolRun text = RunTool({"ports", "--root", sys.Root()});
    EXPECT_EQ(text.exitCode, 0) << text;
    EXPECT_EQ(text.out, QStringLiteral("* /dev/ttyACM0  %1  A1  QRXM-DB-718 Evaluation Module\n"
                                       "  /dev/ttyS0    -          -   -\n"
                                       "  /dev/ttyUSB0  0403:6001  -   Cables & Co\n").arg(ids))
        << text;

    const ToolRun json = RunTool({"ports", "--json", "--root=" + sys.Root()});
    EXPECT_EQ(json.exitCode, 0) << json;
    const QJsonArray ports = QJsonDocument::fromJson(json.out.toUtf8()).array();
    ASSERT_EQ(ports.size(), 3) << json;
    EXPECT_EQ(ports[0].toObject(),
              QJsonObject({{"path", "/dev/ttyACM0"}, {"name", "ttyACM0"}, {"description", "QRXM-DB-718 Evaluation Module"},
                           {"vendorId", module.vendor}, {"productId", module.product}, {"serial", "A1"},
                           {"module", true}}));
    // Fields the port lacks are JSON null, and a port not recognised as the module has module
    // false.
    EXPECT_EQ(ports[1].toObject(),
              QJsonObject({{"path", "/dev/ttyS0"}, {"name", "ttyS0"}, {"description", QJsonValue()},
                           {"vendorId", QJsonValue()}, {"productId", QJsonValue()}, {"serial", QJsonValue()},
                           {"module", false}}));
    EXPECT_EQ(ports[2].toObject().value("module"), QJsonValue(false));
    EXPECT_EQ(ports[2].toObject().value("serial"), QJsonValue());
}

// The module goes away while the run waits for a reply: the run ends at
// once, names the port, and a read leaves no file.
TEST_F(BatchModeTest, AnUnplugEndsTheRunAtOnceAndNamesThePort)
{
    const QString config = Path("ok.953");
    WriteAll(config, ConfigText(StandardSettings()));
    const QString out = Path("out.953");
    struct Case {
        QStringList args;
        uint8_t command;
        uint8_t type;  // the reply held back until the unplug
    };
    const std::vector<Case> cases = {
        {{"apply", config}, kCmdSetParameter, 161},
        {{"read", out}, kCmdGetParameter, 161},
        {{"status", "--cycles", "3"}, kCmdGetParameter, 182},
        {{"status", "--cycles", "0", "--interval", "60000"}, kCmdGetParameter, 0},  // unplugged in the pause
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        auto sim = StartSim();
        // A type of 0 holds no reply; that case waits for the first cycle's five frames instead
        // and unplugs during the pause.
        if (c.type)
            sim->HoldReplyTo(c.command, c.type);
        QProcess process;
        StartTool(process, c.args + QStringList{"--port", sim->DevicePath()});
        if (c.type)
            ASSERT_TRUE(sim->WaitReplyHeld(30000));
        else
            ASSERT_TRUE(sim->WaitForFrames(5, 30000));
        QElapsedTimer sinceUnplug;
        sinceUnplug.start();
        sim->ClosePeer();
        // The run must end once the peer closes, well inside the limit.
        ASSERT_TRUE(EndsWithin(process, 60000));
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_EQ(process.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("qrxm-db718: %1 was unplugged.\n").arg(sim->DevicePath())))
            << err.toStdString();
        // An unplug must not be reported as a module that does not respond.
        EXPECT_FALSE(err.contains(QStringLiteral("does not respond"))) << err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
        // The time since the unplug is only printed for inspection; no bound is asserted on it.
        std::printf("[ unplug ] %s: ended %lld ms after the unplug\n", qPrintable(c.args.join(u' ')),
                    static_cast<long long>(sinceUnplug.elapsed()));
    }
}

} // namespace
