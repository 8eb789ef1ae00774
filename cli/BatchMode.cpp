// The sub-commands drive a window that is never shown: every field, rule,
// handler and file routine is the window's own, so the command line and the
// window cannot drift apart. Only the order of the handler calls is here.

#include "cli/BatchMode.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QEvent>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <memory>

#include "app/QRXM_DB718Main.h"
#include "app/msgbox/QRXLMsgBox.h"
#include "cli/StopSignals.h"
#include "config/ConfigFile.h"
#include "board/Board.h"
#include "monitor/StatusCsv.h"
#include "toolkit/Application.h"

namespace {

// A failure reported anywhere during the run: our own checks, the window's
// message dialogs and the application's error box all end up here.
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

// Runs a handler the way the application would, but a failure is printed
// instead of shown in the error box.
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

// The hidden window with every modal box turned into a line on stderr.
class TBatchSession
{
public:
    TBatchSession()
    {
        g_failed = false;
        TApplication::SetErrorSink([](const QString& text) { Fail(text); });
        previousHook_ = SetMessageFormHook([](TMessageForm& form) {
            Fail(form.Message->text());
            return 1;  // OK
        });
        // Nothing to discover: the port comes from the command line.
        const QString root = emptyRoot_.isValid()
                                 ? emptyRoot_.path()
                                 : QDir::tempPath() + QStringLiteral("/qrxm-no-ports-%1").arg(QCoreApplication::applicationPid());
        window = std::make_unique<TFormEval953Main>(root);
    }

    ~TBatchSession()
    {
        window.reset();
        SetMessageFormHook(previousHook_);
        TApplication::SetErrorSink(nullptr);
    }

    TBatchSession(const TBatchSession&) = delete;
    TBatchSession& operator=(const TBatchSession&) = delete;

    std::unique_ptr<TFormEval953Main> window;

private:
    QTemporaryDir emptyRoot_;
    TMessageFormHook previousHook_;
};

// Opens the port with the serial component alone: no Get runs.
bool OpenPort(TFormEval953Main& w, const QString& path)
{
    if (!w.Board().Open(path)) {
        Fail(QStringLiteral("Could not open port!"));
        return false;
    }
    return true;
}

int RunExport(const BatchRequest& request)
{
    if (!ConfigLoadable(request.config))
        return ExitStatus();
    TBatchSession session;
    TFormEval953Main& w = *session.window;
    if (!Guarded([&] { w.LoadConfiguration(request.config); }))
        return ExitStatus();
    // "File write error!" comes through the message hook; a file that was
    // there is left as it was.
    if (!w.ExportDatagrams(request.output) || g_failed) {
        g_failed = true;
        PrintError(QStringLiteral("%1 was not written.").arg(request.output));
    }
    return ExitStatus();
}

int RunApply(const BatchRequest& request)
{
    if (!ConfigLoadable(request.config))
        return ExitStatus();
    TBatchSession session;
    TFormEval953Main& w = *session.window;
    if (!OpenPort(w, request.port))
        return ExitStatus();
    // The load writes to the chip only from a register page; start-up shows one.
    if (w.PollPageShowing())
        w.PageControl->setCurrentWidget(w.TabDrvCtrl1);
    if (!Guarded([&] { w.LoadConfiguration(request.config); }) || g_failed) {
        PrintError(QStringLiteral("The configuration was not written completely to the module."));
    }
    w.Board().Close();
    return ExitStatus();
}

int RunRead(const BatchRequest& request)
{
    TBatchSession session;
    TFormEval953Main& w = *session.window;
    // A connect as Interface > Open does it: open, then the five Gets.
    QAction* item = w.AddPortPath(request.port);
    const bool read = Guarded([&] { w.PortItemClick(item); }) && w.Board().IsOpen();
    if (!read) {
        g_failed = true;
        if (w.Board().IsOpen()) {
            PrintError(QStringLiteral("%1 was not written.").arg(request.output));
            w.BtnCloseClick();
        }
        return ExitStatus();
    }
    if (!Guarded([&] { w.SaveConfiguration(request.output); }))
        PrintError(QStringLiteral("%1 may be missing or incomplete.").arg(request.output));
    w.BtnCloseClick();
    return ExitStatus();
}

void PrintOut(const QByteArray& text)
{
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    std::fflush(stdout);
}

int RunStatus(const BatchRequest& request)
{
    TBatchSession session;
    TFormEval953Main& w = *session.window;
    if (!OpenPort(w, request.port))
        return ExitStatus();
    // Leaving the poll pages stops the loop before the next cycle sends
    // anything; showing DRVSTATUS again starts it, as the user's page change does.
    const auto stopPoll = [&w] { w.PageControl->setCurrentWidget(w.TabDrvCtrl1); };
    const auto startPoll = [&w] { w.PageControl->setCurrentWidget(w.TabDrvStatus); };
    const bool endless = request.cycles == 0;
    int readings = 0;
    bool interrupted = false;
    bool pausing = false;   // between two cycles of --interval

    QTimer nextCycle;
    nextCycle.setSingleShot(true);
    nextCycle.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire early
    QObject::connect(&nextCycle, &QTimer::timeout, &w, [&] {
        pausing = false;
        startPoll();
    });
    TStopSignals stopSignals;
    QObject::connect(&stopSignals, &TStopSignals::Raised, &w, [&](int) {
        interrupted = true;
        nextCycle.stop();
        stopPoll();
    });
    QElapsedTimer clock;
    QObject::connect(&w, &TFormEval953Main::StatusReadingReady, &w, [&](const StatusReading& reading) {
        PrintOut(request.csv ? StatusCsvRow(clock.elapsed(), reading) : StatusLine(reading).toLatin1() + '\n');
        if (!endless && ++readings >= request.cycles) {
            stopPoll();
        } else if (request.intervalMs > 0) {
            pausing = true;
            stopPoll();
            nextCycle.start(request.intervalMs);
        }
    });

    if (request.csv)
        PrintOut(StatusCsvHeader());
    clock.start();
    startPoll();
    const auto finished = [&] {
        return interrupted || g_failed || (!endless && readings >= request.cycles) || (!pausing && !w.PollPending);
    };
    while (!finished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // A failed cycle stops the loop silently in the window and yields no reading.
    if (interrupted && !endless && readings < request.cycles)
        Fail(QStringLiteral("interrupted after %1 of %2 cycles").arg(readings).arg(request.cycles));
    else if (!interrupted && !g_failed && (endless || readings < request.cycles))
        Fail(QStringLiteral("The board does not respond!"));
    w.Board().Close();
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

    // No window is shown, so no display is needed unless the user asks for one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Outside a login session (cron, ssh, CI) there is no runtime folder and
    // Qt says so on stderr, where a script would take it for a failure. A
    // private one for the length of the run gives Qt what it looks for.
    std::unique_ptr<QTemporaryDir> runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtimeDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qrxm-db718-runtime-XXXXXX"));
        if (runtimeDir->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir->path()));
    }
    TApplication app(argc, argv);
    switch (request.command) {
    case BatchCommand::Export: return RunExport(request);
    case BatchCommand::Apply: return RunApply(request);
    case BatchCommand::Read: return RunRead(request);
    case BatchCommand::Status: return RunStatus(request);
    default: return kBatchExitUsage;
    }
}
