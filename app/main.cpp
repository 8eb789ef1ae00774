#include <QCommandLineParser>
#include <cstdio>
#include <memory>

#include "app/ProgramIcon.h"
#include "app/QRXM_DB718Main.h"
#include "cli/BatchMode.h"
#include "sim/SimModule.h"
#include "toolkit/Application.h"

int main(int argc, char** argv)
{
    // Sub-commands run without a window on screen, on the offscreen platform when there is no display.
    if (IsBatchCommand(argc, argv))
        return RunBatchMode(argc, argv);

    TApplication app(argc, argv);
    // Dialogs take the program's icon too; the desktop file name lets a
    // Wayland desktop match the window to its entry and icon.
    TApplication::setWindowIcon(ProgramIcon());
    TApplication::setDesktopFileName(QStringLiteral("qrxm-db718"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Evaluation tool for the QRX953 stepper-motor driver on the QRXM-DB-718 module."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
        QStringLiteral("Adds PATH (a pseudo-terminal, a socat bridge, ...) to Interface > Open. Repeatable."),
        QStringLiteral("PATH"));
    const QCommandLineOption simulateOption(QStringLiteral("simulate"),
        QStringLiteral("Starts a simulated module and adds it to Interface > Open."));
    parser.addOption(portOption);
    parser.addOption(simulateOption);
    parser.process(app);

    std::unique_ptr<TSimModule> simulator;
    TFormEval953Main window;
    for (const QString& path : parser.values(portOption))
        window.AddPortPath(path);
    if (parser.isSet(simulateOption)) {
        simulator = std::make_unique<TSimModule>();
        QString error;
        if (simulator->Start(&error))
            window.AddPortPath(simulator->DevicePath(), QStringLiteral("Simulated QRXM-DB-718 module"));
        else
            std::fprintf(stderr, "qrxm-db718: cannot start the simulated module: %s\n", qPrintable(error));
    }
    window.show();
    const int rc = app.exec();
    return rc;
}
