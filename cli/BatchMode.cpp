// The sub-commands drive a window that is never shown: every field, rule,
// handler and file routine is the window's own, so the command line and the
// window cannot drift apart. Only the order of the handler calls is here.

#include "cli/BatchMode.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QEvent>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>
#include <memory>

#include "app/QRXM_DB718Main.h"
#include "app/msgbox/QRXLMsgBox.h"
#include "config/ConfigFile.h"
#include "link/ModuleExchange.h"
#include "link/serial/async32.h"
#include "toolkit/Application.h"
#include "toolkit/StatusPoll.h"
#include "toolkit/TNewLed.h"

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

// Takes every status poll message the window posts to itself, so a cycle
// runs only when the command calls it and cycles never overlap.
class TPollCatcher : public QObject
{
public:
    int caught = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == static_cast<QEvent::Type>(WM_STATUS_POLL)) {
            ++caught;
            return true;
        }
        return false;
    }
};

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
        SetPortDiscoveryRoot(root);
        window = std::make_unique<TFormEval953Main>();
        SetPortDiscoveryRoot(QStringLiteral("/"));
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
    w.Comm32->SetDeviceName(path);
    w.Comm32->Open();
    if (!w.Comm32->Enabled()) {
        Fail(QStringLiteral("Could not open port!"));
        return false;
    }
    return true;
}

bool IsPollPage(const TFormEval953Main& w)
{
    QWidget* page = w.PageControl->currentWidget();
    return page == w.TabDrvStatus || page == w.TabGraph;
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
    if (IsPollPage(w))
        w.PageControl->setCurrentWidget(w.TabDrvCtrl1);
    if (!Guarded([&] { w.LoadConfiguration(request.config); }) || g_failed) {
        PrintError(QStringLiteral("The configuration was not written completely to the module."));
    }
    w.Comm32->Close();
    return ExitStatus();
}

int RunRead(const BatchRequest& request)
{
    TBatchSession session;
    TFormEval953Main& w = *session.window;
    // A connect as Interface > Open does it: open, then the five Gets.
    QAction* item = w.AddPortPath(request.port);
    const bool read = Guarded([&] { w.PortItemClick(item); }) && w.Comm32->Enabled();
    if (!read) {
        g_failed = true;
        if (w.Comm32->Enabled()) {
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

StatusReading ReadStatusView(const TFormEval953Main& w)
{
    StatusReading r;
    r.ampTrim = w.StaticDrvStatusAT->text().toUInt();
    r.microStep = w.StaticDrvStatusMStep->text().toUInt();
    r.pha = w.LedDrvStatusPhA->LedColor() == lcRed;
    r.phb = w.LedDrvStatusPhB->LedColor() == lcRed;
    r.loadWatch = w.StaticDrvStatusLW->text().toUInt();
    for (int i = 0; i < 8; ++i) {
        if (w.FlagLeds[static_cast<std::size_t>(i)]->LedColor() == lcCyan)
            r.flags = static_cast<std::uint8_t>(r.flags | (0x80 >> i));
    }
    r.lwPin = w.LedDrvStatusLWPin->LedColor() == lcCyan;
    return r;
}

int RunStatus(const BatchRequest& request)
{
    TBatchSession session;
    TFormEval953Main& w = *session.window;
    if (!OpenPort(w, request.port))
        return ExitStatus();
    TPollCatcher catcher;
    w.installEventFilter(&catcher);
    // As the user's page change: the poll's guard passes from now on.
    w.PageControl->setCurrentWidget(w.TabDrvStatus);
    for (int cycle = 0; cycle < request.cycles && !g_failed; ++cycle) {
        QCoreApplication::removePostedEvents(&w, WM_STATUS_POLL);
        w.WMStatusPoll();
        // A cycle ends by posting the next poll, and only a complete one does;
        // a failed cycle stops silently in the window.
        catcher.caught = 0;
        QCoreApplication::sendPostedEvents(&w, WM_STATUS_POLL);
        if (g_failed)
            break;
        if (catcher.caught == 0) {
            Fail(QStringLiteral("The board does not respond!"));
            break;
        }
        const QByteArray line = StatusLine(ReadStatusView(w)).toLatin1() + '\n';
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
        std::fflush(stdout);
    }
    w.removeEventFilter(&catcher);
    w.Comm32->Close();
    if (std::ferror(stdout))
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
