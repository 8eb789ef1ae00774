// send and --trace: the real executable against a simulated module over a
// real pseudo-terminal, with the trace in a temporary folder.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

#include "cli/BatchMode.h"
#include "cli/ToolProcess.h"
#include "board/FrameDecode.h"
#include "board/FrameLog.h"
#include "link/ModuleParameters.h"
#include "sim/SimModule.h"

namespace {

// Exit code and the bytes the tool wrote to each stream. Both streams are read only after the run
// has ended, so nothing is cut off.
struct ToolResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the built tool, waits up to 60 seconds and collects both streams. A hang or crash is
// reported with EXPECT rather than ASSERT, so the result is still returned and the caller's own
// checks run as well.
ToolResult Tool(const QStringList& args)
{
    QProcess tool;
    StartTool(tool, args);
    ToolResult run;
    EXPECT_TRUE(EndsWithin(tool, 60000)) << args.join(u' ').toStdString();
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    run.exitCode = tool.exitCode();
    run.out = tool.readAllStandardOutput();
    run.err = tool.readAllStandardError();
    return run;
}

// Starts a simulated module on a fresh pseudo-terminal. A failed start is only an EXPECT failure,
// so the object is returned anyway.
std::unique_ptr<TSimModule> Sim()
{
    auto sim = std::make_unique<TSimModule>();
    QString error;
    EXPECT_TRUE(sim->Start(&error)) << error.toStdString();
    return sim;
}

// Splits a trace file into rows. Because the file must end with a newline, the split leaves an
// empty last piece; that piece is checked and dropped, so a cut final row shows up as a failure
// rather than as a short row.
QList<QByteArray> Lines(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_TRUE(lines.last().isEmpty()) << "the last row is whole";
    lines.removeLast();
    return lines;
}

TEST(SendArguments, WordsOptionsAndRefusals)
{
    // Each accepted command line with the frame fields it must yield: the command, type, signed
    // 32-bit value and trace path (empty when there is no --trace). Options may come after the
    // words, in --port=/p form, or behind --. The last row gives the command as a number and the
    // type as a parameter name, which resolves to 174.
    const struct {
        QStringList args;
        int command, type;
        std::int32_t value;
        const char* trace;
    } good[] = {
        {{"send", "--port", "/p", "get", "206"}, kCmdGetParameter, 206, 0, ""},
        {{"send", "--port", "/p", "set", "174", "-1"}, kCmdSetParameter, 174, -1, ""},
        {{"send", "set", "174", "-1", "--port=/p", "--trace", "t.csv"}, kCmdSetParameter, 174, -1, "t.csv"},
        {{"send", "--port", "/p", "rotate", "0", "2000"}, kCmdRotate, 0, 2000, ""},
        {{"send", "--port", "/p", "stop"}, kCmdStop, 0, 0, ""},
        {{"send", "--port", "/p", "--", "move", "1", "-200"}, kCmdMove, 1, -200, ""},
        {{"send", "--port", "/p", "6", "LWThreshold"}, kCmdGetParameter, 174, 0, ""},
    };
    for (const auto& row : good) {
        SCOPED_TRACE(row.args.join(u' ').toStdString());
        const BatchRequest r = ParseBatchArguments(row.args);
        ASSERT_EQ(r.error, QString());
        EXPECT_EQ(r.command, BatchCommand::Send);
        EXPECT_EQ(r.send.command, row.command);
        EXPECT_EQ(r.send.type, row.type);
        EXPECT_EQ(r.send.value, row.value);
        EXPECT_EQ(r.trace, QLatin1String(row.trace));
    }
    // Values one past the signed 32-bit range are refused on both sides: 4294967296 is 2^32 and
    // -2147483649 is -2^31-1. Type 300 does not fit in a byte, and --trace must have a file and
    // may appear only once.
    const std::vector<QStringList> wrong = {
        {"send", "get", "206"},                                // no port
        {"send", "--port", "/p"},                              // no command
        {"send", "--port", "/p", "get", "206", "0", "1"},      // too many words
        {"send", "--port", "/p", "jump"},
        {"send", "--port", "/p", "get", "300"},
        {"send", "--port", "/p", "set", "174", "4294967296"},
        {"send", "--port", "/p", "set", "174", "-2147483649"},
        {"send", "--port", "/p", "get", "206", "--trace"},
        {"send", "--port", "/p", "get", "--trace", "a", "--trace", "b"},
        {"export", "a.953", "b.c", "--trace", "t.csv"},        // talks to no module
        {"ports", "--trace", "t.csv"},
    };
    for (const QStringList& args : wrong) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        EXPECT_FALSE(ParseBatchArguments(args).error.isEmpty());
    }
    // --trace is accepted by every command that talks to a module. apply and read also get their
    // file, and sweep its range, so each line is otherwise valid.
    for (const char* sub : {"apply", "read", "status", "sweep"}) {
        QStringList args = {QString::fromLatin1(sub), "--port", "/p", "--trace", "t.csv"};
        if (QLatin1String(sub) == QLatin1String("apply") || QLatin1String(sub) == QLatin1String("read"))
            args << "x.953";
        if (QLatin1String(sub) == QLatin1String("sweep"))
            args << "--from" << "1" << "--to" << "2" << "--steps" << "2";
        EXPECT_EQ(ParseBatchArguments(args).trace, QStringLiteral("t.csv")) << sub;
    }
    // The help text must show the send syntax, the --trace option, the reply format and the
    // trace's column header.
    for (const char* word : {"send --port PATH COMMAND [TYPE] [VALUE]", "--trace FILE", "value=<n>",
                             "time_ms,frame,hex,command,type,parameter,value,value_hex,status,exchange_ms,note"})
        EXPECT_TRUE(BatchUsage().contains(QLatin1String(word))) << word;
}

TEST(SendProcess, SendsOneFrameAndPrintsTheReply)
{
    auto sim = Sim();
    // Parameter 174 starts at a known value (12), so the first get has something definite to
    // print.
    sim->SetParameter(kParLwThreshold, 12);
    // Module address 1 and motor 0 throughout. The get by name comes after set 174 -1 and reads
    // -1, so the simulator keeps values between runs. hex is the value's 32-bit two's complement,
    // e.g. -1 gives 0xFFFFFFFF. A value given as 0x10 is sent as 16. A status other than 100 still
    // exits 0.
    const struct {
        QStringList words;
        ModuleCommand frame;
        const char* out;
    } rows[] = {
        {{"get", "174"}, BuildModuleCommand(1, kCmdGetParameter, 174, 0, 0), "value=12 hex=0x0000000C status=100\n"},
        {{"set", "174", "-1"}, BuildModuleCommand(1, kCmdSetParameter, 174, 0, -1),
         "value=-1 hex=0xFFFFFFFF status=100\n"},
        {{"get", "LWThreshold"}, BuildModuleCommand(1, kCmdGetParameter, 174, 0, 0),
         "value=-1 hex=0xFFFFFFFF status=100\n"},
        {{"rotate", "0", "2000"}, BuildModuleCommand(1, kCmdRotate, 0, 0, 2000),
         "value=2000 hex=0x000007D0 status=100\n"},
        {{"stop"}, BuildModuleCommand(1, kCmdStop, 0, 0, 0), "value=0 hex=0x00000000 status=100\n"},
        // The module's refusal is a reply: its status says so.
        {{"set", "206", "5"}, BuildModuleCommand(1, kCmdSetParameter, 206, 0, 5),
         "value=5 hex=0x00000005 status=3\n"},
        {{"99", "1", "0x10"}, BuildModuleCommand(1, 99, 1, 0, 16), "value=0 hex=0x00000000 status=2\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.words.join(u' ').toStdString());
        // Frames are cleared per row, so each row's check sees only the one frame its own run
        // sent.
        sim->ClearFrames();
        const ToolResult run = Tool(QStringList({"send", "--port", sim->DevicePath()}) + row.words);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, QByteArray(row.out));
        EXPECT_EQ(sim->Frames(), std::vector<ModuleCommand>{row.frame});
    }
}

TEST(SendProcess, NoReplyIsExitOneAndTheTraceSaysWhy)
{
    auto sim = Sim();
    // A silent module never answers. The run exits 1 with nothing on standard output, and the
    // trace still gets the header, the request row and a reply row whose byte, value and status
    // columns are empty and whose note says no reply.
    sim->SetSilent(true);
    QTemporaryDir dir;
    const QString trace = dir.filePath(QStringLiteral("send.csv"));
    const ToolResult run = Tool({"send", "--port", sim->DevicePath(), "get", "206", "--trace", trace});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, QByteArray());
    EXPECT_TRUE(run.err.contains("The board does not respond!")) << run.err.toStdString();
    const QList<QByteArray> lines = Lines(trace);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0] + '\n', FrameCsvHeader());
    EXPECT_TRUE(lines[1].contains(",request,01 06 CE 00 00 00 00 00 D5,get,206,LW,0,0x00000000,,,"))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(",reply,,get,206,LW,,,,")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(",no reply")) << lines[2].toStdString();
}

TEST(TraceProcess, ReadsTraceHoldsEveryFrameInOrder)
{
    auto sim = Sim();
    // One noise byte before every reply. Each reply row in the trace must note the skipped byte,
    // and its exchange must still succeed with status 100.
    sim->SetNoiseBeforeReplies(QByteArray("\xAA", 1));
    QTemporaryDir dir;
    const QString trace = dir.filePath(QStringLiteral("read.csv"));
    const ToolResult run = Tool({"read", "--port", sim->DevicePath(), dir.filePath(QStringLiteral("out.953")), "--trace",
                          trace});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const std::vector<ModuleCommand> sent = sim->Frames();
    const QList<QByteArray> lines = Lines(trace);
    // The trace has the header plus a request row and a reply row for each frame the simulator
    // saw. For example, 3 frames give 7 rows.
    ASSERT_EQ(std::size_t(lines.size()), 1 + 2 * sent.size());
    EXPECT_EQ(lines[0] + '\n', FrameCsvHeader());
    double last = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        // Row 1+2i is frame i's request and row 2+2i its reply. The column indexes follow the
        // header: 0 time, 2 hex, 3 command, 4 type, 5 parameter name, 8 status, 10 note.
        const QList<QByteArray> request = lines[int(1 + 2 * i)].split(',');
        const QList<QByteArray> reply = lines[int(2 + 2 * i)].split(',');
        ASSERT_EQ(request.size(), 11);
        ASSERT_EQ(reply.size(), 11);
        EXPECT_EQ(request[1], "request");
        EXPECT_EQ(request[2], FrameHex(sent[i].data()).toLatin1());
        EXPECT_EQ(request[4].toInt(), sent[i][2]);
        EXPECT_EQ(request[5], ParameterName(sent[i][2]).toLatin1());
        EXPECT_EQ(reply[1], "reply");
        EXPECT_EQ(reply[2].split(' ').size(), 9);
        EXPECT_EQ(reply[3], "get");
        EXPECT_EQ(reply[8], "100");
        EXPECT_EQ(reply[10], "1 byte of noise skipped");
        // Time never goes backwards: each request's time is at least the previous reply's time,
        // and the first is at least 0.
        EXPECT_GE(request[0].toDouble(), last);
        last = reply[0].toDouble();
    }
}

// A trace path inside a folder that does not exist makes the run fail with exit 1 before any frame
// reaches the simulator.
TEST(TraceProcess, ATraceThatCannotBeMadeSendsNothing)
{
    auto sim = Sim();
    QTemporaryDir dir;
    const ToolResult run = Tool({"send", "--port", sim->DevicePath(), "stop", "--trace",
                          dir.filePath(QStringLiteral("no/such/folder/t.csv"))});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("Nothing was sent to the module.")) << run.err.toStdString();
    EXPECT_TRUE(sim->Frames().empty());
}

} // namespace
