// The sub-commands drive a window that is never shown: every field, rule,
// handler and file routine is the window's own, so the command line and the
// window cannot drift apart. Only the order of the handler calls is here.

#include "cli/BatchMode.h"

#include <QAction>
#include <QComboBox>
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
#include "cli/StandardOutput.h"
#include "cli/StopSignals.h"
#include "config/ConfigFile.h"
#include "config/ExportText.h"
#include "config/FieldTable.h"
#include "link/ModuleExchange.h"
#include "link/serial/async32.h"
#include "monitor/StatusCsv.h"
#include "toolkit/Application.h"
#include "toolkit/FileNames.h"

namespace {

// A failure reported anywhere during the run: our own checks, the window's
// message dialogs and the application's error box all end up here.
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
    } catch (const ESilentAbort&) {
        return false;  // called off: whoever called it off says so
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

// The field exchanges of a connect's five Gets, with the chopper mode the
// window shows; of a load's five Sets, for the values it holds.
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
    TStopByClose(TStopSignals& stop, TFormEval953Main& w)
        : window_(w)
        , answeredBefore_(w.Exchange->Answered)
    {
        QObject::connect(&stop, &TStopSignals::Raised, &context_, [this] {
            interrupted_ = true;
            if (window_.Comm32->Enabled())
                window_.BtnCloseClick();
        });
    }

    bool Interrupted() const { return interrupted_; }
    void Report(int total) const
    {
        Fail(QStringLiteral("interrupted after %1 of %2 fields")
                 .arg(window_.Exchange->Answered - answeredBefore_)
                 .arg(total));
    }

private:
    TFormEval953Main& window_;
    std::uint64_t answeredBefore_;
    bool interrupted_ = false;
    QObject context_;  // the stop signals outlive this, the window too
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

// Opens the port with the serial component alone: no Get runs.
bool OpenPort(TFormEval953Main& w, const QString& path)
{
    w.Comm32->SetDeviceName(path);
    w.Comm32->Open();
    if (!w.Comm32->Enabled()) {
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
    if (request.output == QLatin1String("-")) {
        if (Print(ExportTextNow(w.CurrentValues())) == TOutputResult::Stopped)
            Fail(QStringLiteral("interrupted"));
        return ExitStatus();
    }
    if (TStopSignals::Requested()) {
        Fail(QStringLiteral("interrupted"));
        PrintError(QStringLiteral("%1 was not written.").arg(request.output));
        return ExitStatus();
    }
    // "File write error!" comes through the message hook; a file that was
    // there is left as it was.
    if (!w.ExportDatagrams(request.output) || g_failed) {
        g_failed = true;
        PrintError(QStringLiteral("%1 was not written.").arg(request.output));
    }
    return ExitStatus();
}

int RunApply(const BatchRequest& request, TStopSignals& stop)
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
    const TStopByClose stopping(stop, w);
    const bool loaded = Guarded([&] { w.LoadConfiguration(request.config); });
    if (!loaded && stopping.Interrupted())
        stopping.Report(SetFieldCount(w.CurrentValues()));
    if (!loaded || g_failed)
        PrintError(QStringLiteral("The configuration was not written completely to the module."));
    w.Comm32->Close();
    return ExitStatus();
}

int RunRead(const BatchRequest& request, TStopSignals& stop)
{
    TBatchSession session;
    TFormEval953Main& w = *session.window;
    const TStopByClose stopping(stop, w);
    // A connect as Interface > Open does it: open, then the five Gets.
    QAction* item = w.AddPortPath(request.port);
    const bool read = Guarded([&] { w.PortItemClick(item); }) && w.Comm32->Enabled();
    if (!read && stopping.Interrupted()) {
        stopping.Report(GetFieldCount(w.CbChopConfChm->currentIndex()));
        PrintError(QStringLiteral("%1 was not written.").arg(request.output));
        return ExitStatus();
    }
    if (!read) {
        g_failed = true;
        if (w.Comm32->Enabled()) {
            PrintError(QStringLiteral("%1 was not written.").arg(request.output));
            w.BtnCloseClick();
        }
        return ExitStatus();
    }
    // The file is written once, whole: a failure leaves it as it was.
    if (!Guarded([&] { w.SaveConfiguration(request.output); }))
        PrintError(QStringLiteral("%1 was not written.").arg(request.output));
    w.BtnCloseClick();
    return ExitStatus();
}

int RunStatus(const BatchRequest& request, TStopSignals& stop)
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
    bool outputEnded = false;  // the reader went away or the write failed
    bool pausing = false;   // between two cycles of --interval

    QTimer nextCycle;
    nextCycle.setSingleShot(true);
    nextCycle.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire early
    QObject::connect(&nextCycle, &QTimer::timeout, &w, [&] {
        pausing = false;
        startPoll();
    });
    // The stop signals outlive this run and the window; the locals do not.
    QObject scope;
    QObject::connect(&stop, &TStopSignals::Raised, &scope, [&](int) {
        interrupted = true;
        nextCycle.stop();
        stopPoll();
    });
    // Every row is written at once: a failed write ends the run before the
    // next cycle, not after the module has been polled for nothing.
    const auto print = [&](const QByteArray& text) {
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
        nextCycle.stop();
        stopPoll();
        return false;
    };
    QElapsedTimer clock;
    QObject::connect(&w, &TFormEval953Main::StatusReadingReady, &w, [&](const StatusReading& reading) {
        if (!print(request.csv ? StatusCsvRow(clock.elapsed(), reading) : StatusLine(reading).toLatin1() + '\n'))
            return;
        if (!endless && ++readings >= request.cycles) {
            stopPoll();
        } else if (request.intervalMs > 0) {
            pausing = true;
            stopPoll();
            nextCycle.start(request.intervalMs);
        }
    });

    if (!request.csv || print(StatusCsvHeader())) {
        clock.start();
        startPoll();
    }
    const auto finished = [&] {
        return interrupted || outputEnded || g_failed || (!endless && readings >= request.cycles) ||
               (!pausing && !w.PollPending);
    };
    while (!finished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // A failed cycle stops the loop silently in the window and yields no reading.
    if (interrupted && !endless && readings < request.cycles)
        Fail(QStringLiteral("interrupted after %1 of %2 cycles").arg(readings).arg(request.cycles));
    else if (!interrupted && !outputEnded && !g_failed && (endless || readings < request.cycles))
        Fail(QStringLiteral("The board does not respond!"));
    w.Comm32->Close();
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

    // First: from here on a stop signal lets the run end its own way, its
    // private folders removed and the port's exclusive use ended.
    TStopSignals stop;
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
    stop.Listen();
    try {
        switch (request.command) {
        case BatchCommand::Export: return RunExport(request);
        case BatchCommand::Apply: return RunApply(request, stop);
        case BatchCommand::Read: return RunRead(request, stop);
        case BatchCommand::Status: return RunStatus(request, stop);
        default: return kBatchExitUsage;
        }
    } catch (const std::exception& e) {
        // Ended here rather than by terminate, so that the folders go too.
        Fail(ErrorBoxText(QString::fromUtf8(e.what())));
        return ExitStatus();
    }
}
