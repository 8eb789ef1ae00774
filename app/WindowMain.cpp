#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <optional>

#include "app/ProgramIcon.h"
#include "app/QRXM_DB718Main.h"
#include "app/SimulateOption.h"
#include "app/sweep/SweepPlotLibrary.h"
#include "cli/BatchMode.h"
#include "cli/StopSignals.h"
#include "sim/SimModule.h"
#include "toolkit/Application.h"
#include "toolkit/DisplayGuard.h"
#include "base/FileNames.h"
#include "toolkit/FirstPaint.h"

extern "C" __attribute__((visibility("default"))) int qrxm_window_main(int argc, char** argv);

namespace {

// The folder this library was loaded from, where the sweep plot's library sits beside it.
QString ThisLibrarysFolder()
{
    Dl_info self{};
    if (!::dladdr(reinterpret_cast<void*>(&qrxm_window_main), &self) || !self.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(self.dli_fname)).absolutePath();
}

}  // namespace

// The window's part of the program, in a library of its own that the
// program loads only to open the window (launch/WindowModule.h).
extern "C" __attribute__((visibility("default"))) int qrxm_window_main(int argc, char** argv)
{
    SetSweepPlotMaker(SweepPlotLibraryIn(ThisLibrarysFolder()));
    // SIGINT, SIGTERM and SIGHUP close the window as File > Exit does: a
    // sweep stops its motor, a recording ends with every row on disk.
    TStopSignals stopSignals;
    std::optional<TDisplayGuard> noDisplay(std::in_place);
    TApplication app(argc, argv);
    noDisplay.reset();
    // The desktop file name lets a Wayland desktop match the window to its
    // entry and icon.
    TApplication::setDesktopFileName(QStringLiteral("qrxm-db718"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Evaluation tool for the QRX953 stepper-motor driver on the QRXM-DB-718 module."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
        QStringLiteral("Adds PATH (a pseudo-terminal, a socat bridge, ...) to Interface > Open. Repeatable."),
        QStringLiteral("PATH"));
    // Listed for --help only; TakeSimulateOption reads them.
    const QCommandLineOption simulateOption(QStringLiteral("simulate"),
        QStringLiteral("Starts a simulated module and adds it to Interface > Open. It answers at the pace of "
                       "a real module on its 115200-baud line; --simulate=fast answers at once."));
    const QCommandLineOption loadOption(QStringLiteral("load"),
        QStringLiteral("With --simulate: the simulated motor's mechanical load, in percent (0 to 1000) of the "
                       "torque full current holds at standstill; 0 unless given. See qrxm-sim(1)."),
        QStringLiteral("N"));
    parser.addOption(portOption);
    parser.addOption(simulateOption);
    parser.addOption(loadOption);
    // From argv, which the application object has rid of Qt's own options:
    // a --port PATH reaches the system byte for byte, UTF-8 or not.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << DecodeFileName(argv[i]);
    const SimulateChoice simulate = TakeSimulateOption(arguments);
    if (!simulate.error.isEmpty()) {
        std::fprintf(stderr, "qrxm-db718: %s\n", qPrintable(simulate.error));
        return 2;
    }
    // A wrong command line is a usage error, as it is for the sub-commands.
    const bool parsed = parser.parse(arguments);
    if (parsed && (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))))
        parser.showHelp();
    if (parsed && parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    if (!parsed || !parser.positionalArguments().isEmpty()) {
        const QString error = parsed ? WindowArgumentError(parser.positionalArguments().front()) : parser.errorText();
        std::fprintf(stderr, "qrxm-db718: %s\nTry 'qrxm-db718 --help'.\n", EncodeFileName(error).constData());
        return kBatchExitUsage;
    }

    std::unique_ptr<TSimModule> simulator;
    TFormEval953Main window(QStringLiteral("/"), nullptr, TFormEval953Main::TStartUp::AfterFirstPaint);
    for (const QString& path : parser.values(portOption))
        window.AddPortPath(path);
    if (simulate.pace != SimulatePace::None) {
        simulator = std::make_unique<TSimModule>();
        simulator->SetRecordFrames(false);  // it runs as long as the window: keep no log
        simulator->SetWireTiming(simulate.pace == SimulatePace::Wire);
        simulator->SetLoad(simulate.load);
        QString error;
        if (simulator->Start(&error))
            window.AddPortPath(simulator->DevicePath(), QStringLiteral("Simulated QRXM-DB-718 module"));
        else
            std::fprintf(stderr, "qrxm-db718: cannot start the simulated module: %s\n", qPrintable(error));
    }
    // The window and the dialogs take the program's icon from here: before
    // any dialog can open, but after the first drawing, which does not show it.
    AfterFirstPaint(window, [] { TApplication::setWindowIcon(ProgramIcon()); });
    ReportFirstPaint(window);
    stopSignals.Listen();
    QObject::connect(&stopSignals, &TStopSignals::Raised, &window, [&window] { window.CloseFromOutside(); });
    window.show();
    const int rc = app.exec();
    return rc;
}
