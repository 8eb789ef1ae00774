#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "app/QRXM_DB718Main.h"
#include "support/Find.h"
#include "support/Frames.h"
#include "link/Frame.h"
#include "sim/SimModule.h"

class QAction;

// The real window on the offscreen platform, wired to a simulated module over
// a real pseudo-terminal. Error boxes and message dialogs are recorded instead
// of shown, so nothing modal blocks a test.
class WindowHarness
{
public:
    explicit WindowHarness(bool connect = true);
    ~WindowHarness();

    TSimModule sim;
    std::unique_ptr<TFormEval953Main> window;
    QAction* simItem = nullptr;

    void Connect();                         // clicks the simulated module's port item
    void Click(QWidget* button);            // a real mouse click
    void ShowPage(QWidget* page);           // as the user's tab change
    std::vector<ModuleCommand> Frames() const { return sim.Frames(); }

    static std::vector<QString>& ErrorBoxes();   // texts of the top-level error boxes
    static std::vector<QString>& Messages();     // texts of ShowMessageForm dialogs

private:
    QTemporaryDir emptySysfs_;
};

// Frame helpers for byte-for-byte expectations.
