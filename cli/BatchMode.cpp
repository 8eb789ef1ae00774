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
#include "cli/StopSignals.h"
#include "config/Config.h"
#include "config/ConfigFile.h"
#include "monitor/StatusCsv.h"
#include "toolkit/Failures.h"
#include "toolkit/WholeFile.h"

namespace {

// A failure reported anywhere during the run.
bool g_failed = false;

void PrintError(const QString& text)
{
    std::fprintf(stderr, "qrxm-db718: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void Fail(const QString& text)
{
    g_failed = true;
    PrintError(text);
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
    } catch (const std::exception& e) {
        Fail(ErrorBoxText(QString::fromUtf8(e.what())));
    } catch (...) {
        Fail(ErrorBoxText(QStringLiteral("Unknown error")));
    }
    return !g_failed;
}

// The window's load treats a missing file as all defaults; on the command
// line that would quietly apply or export the wrong thing. Checked before
// the port opens, so nothing reaches the module.
bool ConfigLoadable(const QString& path)
{
    const QString problem = ConfigFileProblem(path);
    if (problem.isEmpty())
        return true;
    Fail(ConfigReadFailure(path, problem));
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
    // A file that was there is left as it was.
    if (!WriteWholeFile(request.output, config.ExportC())) {
        Fail(QStringLiteral("File write error!"));
        PrintError(QStringLiteral("%1 was not written.").arg(request.output));
    }
    return ExitStatus();
}

int RunApply(const BatchRequest& request)
{
    if (!ConfigLoadable(request.config))
        return ExitStatus();
    TBoard board;
    if (!OpenPort(board, request.port))
        return ExitStatus();
    TConfig config;
    if (!Guarded([&] {
            config.Load(request.config);
            board.Apply(config);
        }))
        PrintError(QStringLiteral("The configuration was not written completely to the module."));
    board.Close();
    return ExitStatus();
}

int RunRead(const BatchRequest& request)
{
    TBoard board;
    if (!OpenPort(board, request.port))
        return ExitStatus();
    // The five Gets of a connect; the "Special" values are the window's start values.
    TConfig config;
    if (!Guarded([&] { config = board.ReadConfig(); })) {
        PrintError(QStringLiteral("%1 was not written.").arg(request.output));
        board.Close();
        return ExitStatus();
    }
    if (!Guarded([&] { config.Save(request.output); }))
        PrintError(QStringLiteral("%1 may be missing or incomplete.").arg(request.output));
    board.Close();
    return ExitStatus();
}

void PrintOut(const QByteArray& text)
{
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    std::fflush(stdout);
}

int RunStatus(const BatchRequest& request)
{
    TBoard board;
    if (!OpenPort(board, request.port))
        return ExitStatus();
    const bool endless = request.cycles == 0;
    int readings = 0;
    bool interrupted = false;
    bool cycleFailed = false;

    // A signal lets the exchange on the wire finish; the cycle stops before
    // it sends anything further, and a pause ends at once.
    QEventLoop pause;
    TStopSignals stopSignals;
    QObject::connect(&stopSignals, &TStopSignals::Raised, &board, [&](int) {
        interrupted = true;
        pause.quit();
    });
    QTimer nextCycle;
    nextCycle.setSingleShot(true);
    nextCycle.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire early
    QObject::connect(&nextCycle, &QTimer::timeout, &pause, &QEventLoop::quit);

    QElapsedTimer clock;
    if (request.csv)
        PrintOut(StatusCsvHeader());
    clock.start();
    while (!interrupted && (endless || readings < request.cycles)) {
        StatusReading reading;
        try {
            reading = board.ReadStatus([&] { return !interrupted; });
        } catch (const EStatusStopped&) {
            break;
        } catch (...) {
            cycleFailed = true;
            break;
        }
        PrintOut(request.csv ? StatusCsvRow(clock.elapsed(), reading) : StatusLine(reading).toLatin1() + '\n');
        ++readings;
        if ((!endless && readings >= request.cycles) || request.intervalMs <= 0)
            continue;
        // Signals that came during the cycle have been served by now.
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
    else if (cycleFailed)
        Fail(QStringLiteral("The board does not respond!"));
    board.Close();
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        Fail(QStringLiteral("Cannot write to standard output"));
    return ExitStatus();
}

} // namespace

int RunBatchMode(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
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

    // No window and no display: the board's waits need an event loop only.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qrxm-db718"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QRXM_VERSION));
    g_failed = false;
    switch (request.command) {
    case BatchCommand::Export: return RunExport(request);
    case BatchCommand::Apply: return RunApply(request);
    case BatchCommand::Read: return RunRead(request);
    case BatchCommand::Status: return RunStatus(request);
    default: return kBatchExitUsage;
    }
}
