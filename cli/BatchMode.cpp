// The sub-commands on the board layer: the same field table, file routines,
// exchanges and status cycle as the window, without a window or a display.
// Only the order of the board calls and the messages are here.

#include "cli/BatchMode.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <exception>

#include "board/Board.h"
#include "board/Sweep.h"
#include "cli/PortsListing.h"
#include "cli/StandardOutput.h"
#include "cli/StopSignals.h"
#include "cli/SubCommandRuns.h"
#include "cli/SubCommands.h"
#include "cli/TraceFile.h"
#include "config/Config.h"
#include "config/ConfigFile.h"
#include "config/ExportText.h"
#include "monitor/StatusCsv.h"
#include "base/Failures.h"
#include "base/FileNames.h"
#include "base/WholeFile.h"
#include "base/Messages.h"

namespace {

// A failure reported anywhere during the run.
bool g_failed = false;

void PrintError(const QString& text)
{
    // File names in it as they were given, byte for byte.
    std::fprintf(stderr, "qrxm-db718: %s\n", EncodeFileName(text).constData());
    std::fflush(stderr);
}

// After a failure: the file the run was to write is left as it was.
void PrintNotWritten(const QString& path)
{
    PrintError(QStringLiteral("%1 was not written.").arg(path));
}

void Fail(const QString& text)
{
    g_failed = true;
    PrintError(text);
}

void FailUnplugged(const EPortLost& lost)
{
    Fail(QStringLiteral("%1 was unplugged.").arg(lost.PortPath()));
}

int ExitStatus()
{
    return g_failed ? kBatchExitFailure : kBatchExitOk;
}

// Runs a step; a failure is printed as the window's error box would show it.
template <class Fn>
bool Guarded(Fn&& fn)
{
    try {
        fn();
    } catch (const ESilentAbort&) {
        return false;  // called off: whoever called it off says so
    } catch (const EWaitInterrupted&) {
        return false;  // a stop signal: the run says how far it came
    } catch (const EPortLost& e) {
        FailUnplugged(e);
    } catch (const std::exception& e) {
        Fail(ErrorBoxText(QString::fromUtf8(e.what())));
    } catch (...) {
        Fail(ErrorBoxText(QString::fromLatin1(kUnknownError)));
    }
    return !g_failed;
}

// Checked before the port opens, so that nothing reaches the module.
bool ConfigLoadable(const QString& path)
{
    const QString failure = ReadConfigFile(path).failure;
    if (failure.isEmpty())
        return true;
    Fail(failure);
    return false;
}

// The field exchanges of the five Gets with the chopper mode given; of the
// five Sets for the values given.
int GetFieldCount(int chmIndex)
{
    int count = 0;
    for (RegisterGroup group : kRegisterGroups) {
        TRegisterGet get(group);
        for (; get.Next(chmIndex); ++count)
            get.Apply(0);
    }
    return count;
}

int SetFieldCount(const RegisterValues& values)
{
    int count = 0;
    for (RegisterGroup group : kRegisterGroups)
        count += static_cast<int>(SetSequence(group, values).size());
    return count;
}

// A stop signal ends the waiting exchange at once, without a message; the
// run then closes the port, its exclusive use ended. Tells how many
// exchanges were answered since it was armed.
class TStopOnSignal
{
public:
    explicit TStopOnSignal(TBoard& board)
        : board_(board)
        , answeredBefore_(board.Exchange().Answered)
    {
        board_.SetInterruptCheck([] { return TStopSignals::Requested(); }, TStopSignals::WakeHandle());
    }
    ~TStopOnSignal() { board_.SetInterruptCheck(nullptr); }
    TStopOnSignal(const TStopOnSignal&) = delete;
    TStopOnSignal& operator=(const TStopOnSignal&) = delete;

    bool Interrupted() const { return TStopSignals::Requested(); }
    // The field whose request was out may have reached the module.
    void Report(int total) const
    {
        const std::uint64_t answered = board_.Exchange().Answered - answeredBefore_;
        const std::uint64_t sent = answered + (board_.Exchange().AbandonedPending() ? 1 : 0);
        Fail(QStringLiteral("interrupted after %1 of %2 fields answered, %3 sent").arg(answered).arg(total).arg(sent));
    }

private:
    TBoard& board_;
    std::uint64_t answeredBefore_;
};

// Standard output for what a sub-command prints; a failed write is
// reported. A reader that went away ends the run quietly: it wants no more.
TOutputResult Print(const QByteArray& text)
{
    int error = 0;
    const TOutputResult result = WriteStandardOutput(text, &error);
    if (result == TOutputResult::Failed)
        Fail(StandardOutputFailure(error));
    return result;
}

// Prints one row of a run that prints as it goes. False ends the run: a
// stop signal came during the write, or the output has ended.
bool PrintRow(const QByteArray& text, bool& interrupted, bool& outputEnded)
{
    switch (Print(text)) {
    case TOutputResult::Written:
        return true;
    case TOutputResult::Stopped:
        interrupted = true;
        break;
    case TOutputResult::ReaderGone:
    case TOutputResult::Failed:
        outputEnded = true;
        break;
    }
    return false;
}

// --trace: opened before the port, so that a file that cannot be made
// fails the run before anything reaches the module.
bool OpenTrace(TTraceFile& trace, const QString& fileName)
{
    if (trace.Open(fileName))
        return true;
    PrintError(QStringLiteral("Nothing was sent to the module."));
    return false;
}

bool OpenPort(TBoard& board, const QString& path)
{
    if (!board.Open(path)) {
        Fail(QString::fromLatin1(kCouldNotOpenPort));
        return false;
    }
    return true;
}

} // namespace

int RunExport(const BatchRequest& request)
{
    if (!ConfigLoadable(request.config))
        return ExitStatus();
    TConfig config;
    if (!Guarded([&] { config.Load(request.config); }))
        return ExitStatus();
    if (request.output == QLatin1String("-")) {
        if (Print(config.ExportC()) == TOutputResult::Stopped)
            Fail(QStringLiteral("interrupted"));
        return ExitStatus();
    }
    if (TStopSignals::Requested()) {
        Fail(QStringLiteral("interrupted"));
        PrintNotWritten(request.output);
        return ExitStatus();
    }
    // A file that was there is left as it was; the message is the one the
    // window shows.
    QString refusal;
    if (!WriteWholeFile(request.output, config.ExportC(), &refusal)) {
        Fail(refusal.isEmpty() ? QString::fromLatin1(kFileWriteError) : refusal);
        PrintNotWritten(request.output);
    }
    return ExitStatus();
}

int RunApply(const BatchRequest& request)
{
    if (!ConfigLoadable(request.config))
        return ExitStatus();
    TBoard board(TExchangePath::Direct);
    TTraceFile trace(board, Fail);
    if (!OpenTrace(trace, request.trace) || !OpenPort(board, request.port))
        return ExitStatus();
    TConfig config;
    TStopOnSignal stopping(board);
    const bool loaded = Guarded([&] {
        config.Load(request.config);
        board.Apply(config);
    });
    if (!loaded && stopping.Interrupted())
        stopping.Report(SetFieldCount(config.registers));
    if (!loaded || g_failed)
        PrintError(QStringLiteral("The configuration was not written completely to the module."));
    board.Close();
    return ExitStatus();
}

int RunRead(const BatchRequest& request)
{
    TBoard board(TExchangePath::Direct);
    TTraceFile trace(board, Fail);
    if (!OpenTrace(trace, request.trace) || !OpenPort(board, request.port))
        return ExitStatus();
    TStopOnSignal stopping(board);
    // The five Gets of a connect; the "Special" values are the window's start values.
    TConfig config;
    const bool read = Guarded([&] { config = board.ReadConfig(); }) && board.IsOpen();
    if (!read && stopping.Interrupted()) {
        stopping.Report(GetFieldCount(board.KnownValues()[FieldId::Chm]));
        PrintNotWritten(request.output);
        return ExitStatus();
    }
    if (!read) {
        g_failed = true;
        if (board.IsOpen()) {
            PrintNotWritten(request.output);
            board.Close();
        }
        return ExitStatus();
    }
    // The file is written once, whole: a failure leaves it as it was.
    if (!Guarded([&] { config.Save(request.output); }))
        PrintNotWritten(request.output);
    board.Close();
    return ExitStatus();
}

int RunStatus(const BatchRequest& request)
{
    TBoard board(TExchangePath::Direct);
    TTraceFile trace(board, Fail);
    if (!OpenTrace(trace, request.trace) || !OpenPort(board, request.port))
        return ExitStatus();
    const bool endless = request.cycles == 0;
    int readings = 0;
    bool interrupted = false;
    bool outputEnded = false;  // the reader went away or the write failed
    bool cycleFailed = false;

    // A stop lets the exchange on the wire finish; the cycle stops before it
    // sends anything further, and a pause ends at once.
    const auto stopped = [&] { return interrupted = interrupted || TStopSignals::Requested(); };
    const auto pause = [&](int ms) {
        board.SetInterruptCheck([] { return TStopSignals::Requested(); }, TStopSignals::WakeHandle());
        struct Unarm {
            TBoard& board;
            ~Unarm() { board.SetInterruptCheck(nullptr); }
        } unarm{board};
        board.Pause(ms);
    };

    // Every row is written at once: a failed write ends the run before the
    // next cycle, not after the module has been polled for nothing.
    const auto print = [&](const QByteArray& text) { return PrintRow(text, interrupted, outputEnded); };
    QElapsedTimer clock;
    const bool started = !request.csv || print(StatusCsvHeader());
    clock.start();
    while (started && !stopped() && !outputEnded && (endless || readings < request.cycles)) {
        try {
            const StatusReading reading = board.ReadStatus([&] { return !stopped(); });
            if (!print(request.csv ? StatusCsvRow(clock.elapsed(), reading) : StatusLine(reading).toLatin1() + '\n'))
                break;
            ++readings;
            if ((!endless && readings >= request.cycles) || request.intervalMs <= 0 || stopped())
                continue;
            pause(request.intervalMs);
        } catch (const EStatusStopped&) {
            break;
        } catch (const EWaitInterrupted&) {
            interrupted = true;
            break;
        } catch (const EPortLost& e) {
            FailUnplugged(e);
            break;
        } catch (...) {
            cycleFailed = true;
            break;
        }
    }
    // A failed cycle stops the loop silently, as in the window, and yields no reading.
    if (interrupted && !endless && readings < request.cycles)
        Fail(QStringLiteral("interrupted after %1 of %2 cycles").arg(readings).arg(request.cycles));
    else if (cycleFailed && !interrupted)
        Fail(QString::fromLatin1(kBoardDoesNotRespond));
    board.Close();
    return ExitStatus();
}

int RunSweepCommand(const BatchRequest& request)
{
    TBoard board(TExchangePath::Direct);
    TTraceFile trace(board, Fail);
    if (!OpenTrace(trace, request.trace) || !OpenPort(board, request.port))
        return ExitStatus();
    // A stop signal ends a reply wait or the settle wait at once; the run
    // then sends the Stop frames, which no signal interrupts.
    board.SetInterruptCheck([] { return TStopSignals::Requested(); }, TStopSignals::WakeHandle());
    const auto keepGoing = [] { return !TStopSignals::Requested(); };
    bool interrupted = false;
    bool outputEnded = false;
    const auto print = [&](const QString& text) {
        return PrintRow(text.toLatin1() + '\n', interrupted, outputEnded);
    };
    int done = 0;
    int total = 0;
    try {
        TSweepRun run(board, request.sweep);
        total = run.Total();
        if (!request.csv || print(SweepCsvHeader())) {
            TSweepRow row;
            while (run.Next(row, keepGoing) && print(request.csv ? SweepCsvRow(row) : SweepText(row)))
                done = run.Done();
        }
        // Leaving the scope stops a motor that an ended output left turning.
    } catch (const ESilentAbort&) {
        interrupted = true;  // cancelled by a stop signal
    } catch (const EWaitInterrupted&) {
        interrupted = true;
    } catch (const EPortLost& e) {
        FailUnplugged(e);
        PrintError(QStringLiteral("the sweep ended after %1 of %2 velocities").arg(done).arg(total));
    } catch (const std::exception& e) {
        Fail(ErrorBoxText(QString::fromUtf8(e.what())));
        PrintError(QStringLiteral("the sweep ended after %1 of %2 velocities").arg(done).arg(total));
    }
    interrupted = interrupted || (TStopSignals::Requested() && done < total);
    if (interrupted)
        Fail(QStringLiteral("interrupted after %1 of %2 velocities").arg(done).arg(total));
    board.SetInterruptCheck(nullptr);
    board.Close();
    return ExitStatus();
}

int RunSend(const BatchRequest& request)
{
    TBoard board(TExchangePath::Direct);
    TTraceFile trace(board, Fail);
    if (!OpenTrace(trace, request.trace) || !OpenPort(board, request.port))
        return ExitStatus();
    TStopOnSignal stopping(board);
    ModuleReply reply{};
    const TCommandRequest& c = request.send;
    if (Guarded([&] { reply = board.Send(c.command, c.type, c.value); }))
        Print(SendLine(reply).toLatin1() + '\n');
    else if (stopping.Interrupted())
        Fail(QStringLiteral("interrupted"));
    board.Close();
    return ExitStatus();
}

int RunPorts(const BatchRequest& request)
{
    const QVector<TPortInfo> ports = DiscoverPortList(request.root);
    if (Print(request.json ? PortsJson(ports) : PortsText(ports)) == TOutputResult::Stopped)
        Fail(QStringLiteral("interrupted"));
    return ExitStatus();
}

int RunBatchMode(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << DecodeFileName(argv[i]);
    const BatchRequest request = ParseBatchArguments(args);
    if (!request.error.isEmpty()) {
        PrintError(request.error);
        std::fputs("Try 'qrxm-db718 --help'.\n", stderr);
        return kBatchExitUsage;
    }
    switch (request.command) {
    case BatchCommand::Help:
        std::fputs(BatchUsage().toLocal8Bit().constData(), stdout);
        return kBatchExitOk;
    case BatchCommand::Version:
        std::printf("%s\n", BatchVersionText().toLocal8Bit().constData());
        return kBatchExitOk;
    default:
        break;
    }

    // First: from here on a stop signal lets the run end its own way, the
    // port's exclusive use ended.
    TStopSignals stop;
    // No window and no display: the board's waits need an event loop only.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qrxm-db718"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QRXM_VERSION));
    g_failed = false;
    stop.Listen();
    try {
        // The status once the run's locals are gone: a trace file's close
        // is part of the run.
        SubCommandOf(request.command).run(request);
        return ExitStatus();
    } catch (const std::exception& e) {
        Fail(ErrorBoxText(QString::fromUtf8(e.what())));
        return ExitStatus();
    }
}
