// The command line on the window's path: what a user mistypes there, and a
// start without a display.

#include <QProcess>
#include <gtest/gtest.h>

#include "cli/BatchMode.h"
#include "cli/ToolProcess.h"
#include "sim/SimModule.h"

namespace {

struct ToolResult {
    bool ended = false;
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QByteArray out, err;
};

ToolResult RunTool(const QStringList& args, const QProcessEnvironment& env)
{
    QProcess tool;
    StartTool(tool, args, env);
    ToolResult run;
    run.ended = EndsWithin(tool, 60000);
    run.exitCode = tool.exitCode();
    run.status = tool.exitStatus();
    run.out = tool.readAllStandardOutput();
    run.err = tool.readAllStandardError();
    return run;
}

// A display the window could open: the offscreen platform.
QProcessEnvironment WithDisplay()
{
    QProcessEnvironment env = ToolEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

} // namespace

// Before, these ended with 1 from Qt's own parser: as the sub-commands do,
// a wrong command line is 2. None of them opens the window.
TEST(WindowArguments, UsageErrorsExitWithTwo)
{
    const struct {
        QStringList args;
        const char* says;
    } rows[] = {
        {{"-x"}, "qrxm-db718: Unknown option 'x'.\nTry 'qrxm-db718 --help'.\n"},
        {{"--port"}, "qrxm-db718: Missing value after '--port'.\nTry 'qrxm-db718 --help'.\n"},
        {{"--port", "/dev/null", "--bogus"}, "qrxm-db718: Unknown option 'bogus'.\nTry 'qrxm-db718 --help'.\n"},
        // A sub-command behind the window's options is no unknown one.
        {{"--port", "/dev/null", "status"},
         "qrxm-db718: 'status' is a sub-command and comes first: qrxm-db718 status ...\nTry 'qrxm-db718 --help'.\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.join(u' ').toStdString());
        const ToolResult run = RunTool(row.args, WithDisplay());
        ASSERT_TRUE(run.ended) << "the window opened";
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.endsWith(row.says)) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
    // The window's own help still goes to standard output with 0.
    const ToolResult help = RunTool({"--port", "/dev/null", "--help"}, WithDisplay());
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.contains("--simulate")) << help.out.toStdString();
}

// Before, Qt found no platform and aborted (134, a core dump).
TEST(WindowArguments, WithoutADisplayItSaysItNeedsOne)
{
    for (const QStringList& args : {QStringList{}, QStringList{"--simulate"}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const ToolResult run = RunTool(args, ToolEnvironment());  // no DISPLAY, no WAYLAND_DISPLAY, no platform chosen
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.status, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains("qrxm-db718: the window needs a display, and none is given")) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("qrxm-db718 --help")) << run.err.toStdString();
    }
    QProcessEnvironment wrong = ToolEnvironment();
    wrong.insert(QStringLiteral("DISPLAY"), QStringLiteral(":9731"));  // no server there
    const ToolResult run = RunTool({}, wrong);
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("qrxm-db718: the window needs a display, and the one given could not be opened"))
        << run.err.toStdString();
}

// "--" ends the options: the word after it is the sub-command. Before, it
// was called an unknown sub-command.
TEST(WindowArguments, ADoubleDashBeforeASubCommand)
{
    const auto batch = [](std::vector<const char*> words) {
        std::vector<char*> argv;
        for (const char* w : words)
            argv.push_back(const_cast<char*>(w));
        argv.push_back(nullptr);
        return IsBatchCommand(static_cast<int>(words.size()), argv.data());
    };
    EXPECT_TRUE(batch({"qrxm-db718", "--", "status"}));
    EXPECT_TRUE(batch({"qrxm-db718", "--", "--port"}));
    EXPECT_FALSE(batch({"qrxm-db718", "--"}));
    EXPECT_EQ(ParseBatchArguments({"--", "status", "--port", "p"}).command, BatchCommand::Status);
    EXPECT_EQ(ParseBatchArguments({"--", "--help"}).command, BatchCommand::Help);
    EXPECT_TRUE(ParseBatchArguments({"--", "stauts"}).error.contains(QStringLiteral("unknown sub-command 'stauts'")));

    TSimModule sim;
    QString error;
    ASSERT_TRUE(sim.Start(&error)) << error.toStdString();
    sim.OverrideStatus(180, 5);
    const ToolResult run = RunTool({"--", "status", "--port", sim.DevicePath()}, ToolEnvironment());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith("AT=5 ")) << run.out.toStdString();
}
