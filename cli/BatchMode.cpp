// The sub-commands on the board layer: the same field table, file routines,
// exchanges and status cycle as the window, without a window or a display.
// Only the order of the board calls and the messages are here.

#include "cli/BatchMode.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <exception>

#include "board/Board.h"
#include "board/Sweep.h"
#include "cli/PortsListing.h"
#include "cli/StandardOutput.h"
#include "cli/StopSignals.h"
#include "config/Config.h"
#include "config/ConfigFile.h"
#include "config/ExportText.h"
#include "monitor/StatusCsv.h"
#include "toolkit/Failures.h"
#include "toolkit/FileNames.h"
#include "toolkit/WholeFile.h"

namespace {

// A failure reported anywhere during the run.
bool g_failed = false;

void PrintError(const QString& text)
{
    // File names in it as they were given, byte for byte.
    std::fprintf(stderr, "qrxm-db718: %s\n", EncodeFileName(text).constData());
    std::fflush(stderr);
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
    } catch (const EPortLost& e) {
        FailUnplugged(e);
    } catch (const std::exception& e) {
        Fail(ErrorBoxText(QString::fromUtf8(e.what())));
    } catch (...) {
        Fail(ErrorBoxText(QStringLiteral("Unknown error")));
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

// A stop signal does what Interface > Close does: the waiting exchange is
// called off without a message and the port closed, the exclusive use of
// it ended. Tells how many exchanges were answered since it was armed.
class TStopByClose
{
public:
    TStopByClose(TStopSignals& stop, TBoard& board)
        : board_(board)
        , answeredBefore_(board.Exchange().Answered)
    {
        QObject::connect(&stop, &TStopSignals::Raised, &context_, [this] {
            interrupted_ = true;
            if (board_.IsOpen())
                board_.Close();
        });
    }

    bool Interrupted() const { return interrupted_; }
    void Report(int total) const
    {
        Fail(QStringLiteral("interrupted after %1 of %2 fields")
                 .arg(board_.Exchange().Answered - answeredBefore_)
                 .arg(total));
    }

private:
    TBoard& board_;
    std::uint64_t answeredBefore_;
    bool interrupted_ = false;
    QObject context_;  // the stop signals outlive this, the board too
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

bool OpenPort(TBoard& board, const QString& path)
{
    if (!board.Open(path)) {
        Fail(QStringLiteral("Could not open port!"));
        return false;
    }
    return true;
}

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
        PrintError(QStringLiteral("%1 was not written.").arg(request.output));
        return ExitStatus();
    }
    // A file that was there is left as it was; the message is the one the
    // window shows.
    QString refusal;
    if (!WriteWholeFile(request.output, config.ExportC(), &refusal)) {
        Fail(refusal.isEmpty() ? QStringLiteral("File write error!") : refusal);
        PrintError(QStringLiteral("%1 was not written.").arg(request.output));
    }
    return ExitStatus();
}

int RunApply(const BatchRequest& request, TStopSignals& stop)
{
    if (!ConfigLoadable(request.config))
        return ExitStatus();
    TBoard board;
    if (!OpenPort(board, request.port))
        return ExitStatus();
    TConfig config;
    TStopByClose stopping(stop, board);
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

int RunRead(const BatchRequest& request, TStopSignals& stop)
{
    TBoard board;
    TStopByClose stopping(stop, board);
    if (!OpenPort(board, request.port))
        return ExitStatus();
    // The five Gets of a connect; the "Special" values are the window's start values.
    TConfig config;
    const bool read = Guarded([&] { config = board.ReadConfig(); }) && board.IsOpen();
    if (!read && stopping.Interrupted()) {
        stopping.Report(GetFieldCount(board.KnownValues()[FieldId::Chm]));
        PrintError(QStringLiteral("%1 was not written.").arg(request.output));
        return ExitStatus();
    }
    if (!read) {
        g_failed = true;
        if (board.IsOpen()) {
            PrintError(QStringLiteral("%1 was not written.").arg(request.output));
            board.Close();
        }
        return ExitStatus();
    }
    // The file is written once, whole: a failure leaves it as it was.
    if (!Guarded([&] { config.Save(request.output); }))
        PrintError(QStringLiteral("%1 was not written.").arg(request.output));
    board.Close();
    return ExitStatus();
}

int RunStatus(const BatchRequest& request, TStopSignals& stop)
{
    TBoard board;
    if (!OpenPort(board, request.port))
        return ExitStatus();
    const bool endless = request.cycles == 0;
    int readings = 0;
    bool interrupted = false;
    bool outputEnded = false;  // the reader went away or the write failed
    bool cycleFailed = false;

    // A stop lets the exchange on the wire finish; the cycle stops before it
    // sends anything further, and a pause ends at once.
    QEventLoop pause;
    QTimer nextCycle;
    nextCycle.setSingleShot(true);
    nextCycle.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire early
    QObject::connect(&nextCycle, &QTimer::timeout, &pause, &QEventLoop::quit);
    // The stop signals outlive this run and its board; the locals do not.
    QObject scope;
    QObject::connect(&stop, &TStopSignals::Raised, &scope, [&](int) {
        interrupted = true;
        pause.quit();
    });
    // An unplug ends a pause at once too; the next cycle reports it.
    QObject::connect(&board, &TBoard::PortUnplugged, &scope, [&] { pause.quit(); });

    // Every row is written at once: a failed write ends the run before the
    // next cycle, not after the module has been polled for nothing.
    const auto print = [&](const QByteArray& text) { return PrintRow(text, interrupted, outputEnded); };
    QElapsedTimer clock;
    const bool started = !request.csv || print(StatusCsvHeader());
    clock.start();
    while (started && !interrupted && !outputEnded && (endless || readings < request.cycles)) {
        StatusReading reading;
        try {
            reading = board.ReadStatus([&] { return !interrupted; });
        } catch (const EStatusStopped&) {
            break;
        } catch (const EPortLost& e) {
            FailUnplugged(e);
            break;
        } catch (...) {
            cycleFailed = true;
            break;
        }
        if (!print(request.csv ? StatusCsvRow(clock.elapsed(), reading) : StatusLine(reading).toLatin1() + '\n'))
            break;
        ++readings;
        if ((!endless && readings >= request.cycles) || request.intervalMs <= 0)
            continue;
        // A stop that came during the cycle is served before the pause.
        QCoreApplication::processEvents();
        if (interrupted)
            break;
        nextCycle.start(request.intervalMs);
        pause.exec();
        nextCycle.stop();
    }
    // A failed cycle stops the loop silently, as in the window, and yields no reading.
    if (interrupted && !endless && readings < request.cycles)
        Fail(QStringLiteral("interrupted after %1 of %2 cycles").arg(readings).arg(request.cycles));
    else if (cycleFailed && !interrupted)
        Fail(QStringLiteral("The board does not respond!"));
    board.Close();
    return ExitStatus();
}

int RunSweepCommand(const BatchRequest& request)
{
    TBoard board;
    if (!OpenPort(board, request.port))
        return ExitStatus();
    // A stop signal ends a reply wait or the settle wait at once; the run
    // then sends the Stop frames, which no signal interrupts.
    board.SetInterruptCheck([] { return TStopSignals::Requested(); });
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

int RunPorts(const BatchRequest& request)
{
    const QVector<TPortInfo> ports = DiscoverPortList(request.root);
    if (Print(request.json ? PortsJson(ports) : PortsText(ports)) == TOutputResult::Stopped)
        Fail(QStringLiteral("interrupted"));
    return ExitStatus();
}

} // namespace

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
        switch (request.command) {
        case BatchCommand::Export: return RunExport(request);
        case BatchCommand::Apply: return RunApply(request, stop);
        case BatchCommand::Read: return RunRead(request, stop);
        case BatchCommand::Status: return RunStatus(request, stop);
        case BatchCommand::Sweep: return RunSweepCommand(request);
        case BatchCommand::Ports: return RunPorts(request);
        default: return kBatchExitUsage;
        }
    } catch (const std::exception& e) {
        Fail(ErrorBoxText(QString::fromUtf8(e.what())));
        return ExitStatus();
    }
}
