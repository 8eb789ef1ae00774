#pragma once

#include <QMainWindow>
#include <QImage>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "config/Config.h"
#include "config/FieldTable.h"
#include "monitor/GraphHistory.h"
#include "app/graph/GraphPainter.h"
#include "monitor/StatusReading.h"
#include "toolkit/TFileDialog.h"
#include "toolkit/TStaticText.h"  // value boxes, read by the batch commands too

class QAction;
class TBoardActions;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class TBoard;
class TMotionSource;
class TFloatSpinEdit;
class TNewLed;
class TPortWatcher;
class TPaintBox;
class TRotatedLabel;
class TSpinEdit;
class TStatusRecorder;
class TSweepWindow;
class TFrameWindow;

// The evaluation tool's one window, on top of the board layer (board/Board.h),
// which talks to the module. The handlers keep their names and rules and
// call the board; the controls are the settings fields it reads and writes.
// Handlers are defined beside their subsystem: the shell, the exchange queue,
// the connection, the register pages, files and export in app/, the status
// poll and graph in monitor/, motion and calculators in motion/. The controls
// are the window's own: others find them by object name.
class TFormEval953Main : public QMainWindow
{
    Q_OBJECT
public:
    // Discovery reads the system's port list below discoveryRoot: "/" but in
    // tests and on the command line, which list no ports of this machine.
    // The program lists the ports once the window has drawn itself the
    // first time, and leaves the icon to the application object
    // (AfterFirstPaint), so that the window shows sooner; the default lists
    // them and sets the icon at once.
    enum class TStartUp { Now, AfterFirstPaint };
    explicit TFormEval953Main(const QString& discoveryRoot = QStringLiteral("/"), QWidget* parent = nullptr,
                              TStartUp startUp = TStartUp::Now);
    ~TFormEval953Main() override;

    // ---- shell (app/QRXM_DB718Main.cpp)
    void FormCreate();
    void FormClose();
    void ItemFileExitClick();
    // A stop signal: the dialogs open are called off, then the window closes as Exit closes it.
    void CloseFromOutside();
    void ImgLowHeatClick();

    // ---- the module (board/Board.h): port, exchange, queue, derived state
    TBoard& Board() const { return *board_; }
    // The queue that keeps board actions apart (app/BoardActions.h).
    TBoardActions& Actions() const { return *actions_; }

    // ---- command exchange (app/WindowExchange.cpp)
    // A handler that talks to the module runs now or queues behind the one
    // that runs; a button's handler does nothing once the port is gone.
    void RunBoardAction(std::function<void()> action);
    void RunBoardButton(void (TFormEval953Main::*handler)());
    // Stop's handler never waits behind other work (TBoardActions::RunFirst).
    void RunBoardButtonFirst(void (TFormEval953Main::*handler)());
    // A handler that opens a modal dialog starts only at the top level.
    void RunAtTopLevel(void (TFormEval953Main::*handler)());
    void RunAtTopLevel(std::function<void()> handler);

    // ---- ports and connection (app/Connection.cpp)
    void DiscoverPorts();                       // fills Interface > Open at start-up and keeps it current
    void RefreshPorts();                        // Interface > Open shows the ports present
    void PortUnplugged(const QString& path);    // the open port's device went away
    QAction* AddPortItem(const QString& caption);
    QAction* AddPortPath(const QString& path, const QString& description = QString());  // --port, --simulate
    void PortItemClick(QAction* Sender);
    void BtnCloseClick();
    void SetBoardControlsEnabled(bool enabled);

    // ---- settings fields, register read/write, files and export (app/registers/RegisterPages.cpp,
    // app/registers/RegisterIO.cpp, app/ConfigFileHandlers.cpp, app/ExportHandler.cpp)
    void CbChopConfChmChange();
    void CheckDrvCtrlIntpolClick();
    int FieldValue(FieldId id) const;           // list index (-1 none), spin value, check 0/1
    void SetFieldValue(FieldId id, int value);  // with the controls' own rules
    RegisterValues CurrentValues() const;
    void BtnDrvCtrlGetClick();
    void BtnDrvCtrlSetClick();
    void BtnChopConfGetClick();
    void BtnChopConfSetClick();
    void BtnAmpTrimGetClick();
    void BtnAmpTrimSetClick();
    void BtnLWSConfGetClick();
    void BtnLWSConfSetClick();
    void BtnDrvConfGetClick();
    void BtnDrvConfSetClick();
    void ItemFileLoadClick();
    void ItemFileSaveClick();
    void ItemFileExportClick();
    void LoadConfiguration(const QString& fileName);  // the load after the dialog
    void SaveConfiguration(const QString& fileName);  // the save after the dialog
    TConfig ShownConfiguration() const;               // what a save writes
    bool ExportDatagrams(const QString& fileName);    // false after "File write error!"

    // ---- live monitoring (monitor/)
    void PageControlChange();
    void WMStatusPoll();
    StatusReading RunStatusCycle();             // one cycle on the board; raises when the loop must stop
    void ShowStatus(const StatusReading& reading, StatusValue value);  // one value, as its reply comes in
    bool PollPageShowing() const;               // DRVSTATUS or Graph: the poll owns the link
    void BtnDrvStatusResetClick();
    void AppendGraphSample(std::uint16_t loadWatch, std::uint8_t ampTrim);
    TGraphSettings GraphSettings() const;       // from the board's derived state
    void PBGraphPaint(TPaintBox* Sender);
    void PBScalePaint(TPaintBox* Sender);

    // ---- status recording and the graph as a picture (monitor/)
    void ItemFileRecordClick();
    void StopStatusRecording();                 // the port closes, the window closes
    QImage GraphPicture(qreal scale) const;     // the graph with its scale as shown, scale times the screen's pixels
    bool SaveGraphPicture(const QString& fileName, qreal scale);  // false after "File write error!"
    void ItemGraphSaveClick(qreal scale);
    void ItemGraphCopyClick();

    // ---- motion and calculators (motion/)
    void BtnStepDirRunClick();
    void BtnStepDirStopClick();
    void BtnStepDirMoveAbsClick();
    void BtnStepDirMoveRelClick();
    void BtnStepDirEnableClick();
    void BtnStepDirDisableClick();
    void EditRSenseChange();
    void CbMotorFullStepsChange();

    // ---- what the window shows, read-only for its observers
    std::array<QPushButton*, 17> BoardControls() const;  // in switching order
    QWidget* FieldControl(FieldId id) const;
    QLabel* FieldLabel(FieldId id) const;       // nullptr for check boxes
    QAction* ConnectedPortItem() const { return CheckedMenuItem; }
    bool PollQueued() const { return PollPending; }
    const TGraphHistory& GraphSamples() const { return History; }
    const QImage* GraphBitmap() const { return Bitmap.get(); }  // nullptr after FormClose
    const TStatusRecorder& StatusRecorder() const { return *Recorder; }
    enum class Dialog { Load, Save, Export, Record, GraphPicture };
    const TFileDialog& FileDialog(Dialog which) const;

signals:
    // Each complete status poll cycle, after the page shows it: the graph,
    // the command line and any other consumer of a cycle listen here.
    void StatusReadingReady(const StatusReading& reading);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // ---- dialogs
    TFileDialog OpenDialog;
    TFileDialog SaveDialog;
    TFileDialog ExportDialog;
    TFileDialog RecordDialog{TFileDialog::Save, QStringLiteral("Record status"),
                             QStringLiteral("CSV files (*.csv)|*.csv|All files (*.*)|*.*"), QStringLiteral("csv"),
                             TFileDialog::OverwritePrompt | TFileDialog::HideReadOnly | TFileDialog::PathMustExist |
                                 TFileDialog::EnableSizing};
    TFileDialog GraphPictureDialog{TFileDialog::Save, QStringLiteral("Save graph as PNG"),
                                   QStringLiteral("PNG pictures (*.png)|*.png|All files (*.*)|*.*"),
                                   QStringLiteral("png"),
                                   TFileDialog::OverwritePrompt | TFileDialog::HideReadOnly |
                                       TFileDialog::PathMustExist | TFileDialog::EnableSizing};

    // ---- menu; the board's state (reset request, derived register state,
    // commanded velocity) is the board's
    QMenu* MenuFile = nullptr;
    QAction* ItemFileLoad = nullptr;
    QAction* ItemFileSave = nullptr;
    QAction* ItemFileExport = nullptr;
    QAction* ItemFileRecord = nullptr;      // checked while a recording runs
    QAction* ItemFileExit = nullptr;
    QMenu* MenuInterface = nullptr;
    QMenu* ItemInterfaceOpen = nullptr;
    QAction* ItemInterfaceClose = nullptr;
    QActionGroup* PortItems = nullptr;
    QAction* CheckedMenuItem = nullptr;     // the open port's item

    // ---- pages
    QTabWidget* PageControl = nullptr;
    std::array<QWidget*, RegisterGroupCount> registerTabs_{};  // in kRegisterGroups' order
    QWidget* TabDrvStatus = nullptr;
    QWidget* TabGraph = nullptr;
    QWidget* TabStepDir = nullptr;
    QLabel* ImgLowHeat = nullptr;

    // ---- settings fields, built from the field table
    std::array<QWidget*, FieldCount> FieldControls{};
    std::array<QLabel*, FieldCount> FieldLabels{};   // nullptr for check boxes
    QCheckBox* CheckDrvCtrlIntpol = nullptr;
    QComboBox* CbDrvCtrlMRes = nullptr;
    QLabel* LblDrvCtrlMRes = nullptr;
    QComboBox* CbChopConfChm = nullptr;

    // ---- board buttons, in switching order (BoardControls)
    QPushButton* BtnDrvCtrlGet = nullptr;
    QPushButton* BtnDrvCtrlSet = nullptr;
    QPushButton* BtnChopConfGet = nullptr;
    QPushButton* BtnChopConfSet = nullptr;
    QPushButton* BtnAmpTrimGet = nullptr;
    QPushButton* BtnAmpTrimSet = nullptr;
    QPushButton* BtnLWSConfGet = nullptr;
    QPushButton* BtnLWSConfSet = nullptr;
    QPushButton* BtnDrvConfGet = nullptr;
    QPushButton* BtnDrvConfSet = nullptr;
    QPushButton* BtnStepDirRun = nullptr;
    QPushButton* BtnStepDirStop = nullptr;
    QPushButton* BtnStepDirMoveAbs = nullptr;
    QPushButton* BtnStepDirMoveRel = nullptr;
    QPushButton* BtnDrvStatusReset = nullptr;
    QPushButton* BtnStepDirEnable = nullptr;
    QPushButton* BtnStepDirDisable = nullptr;

    // ---- current calculation (LWCSCONF page)
    QGroupBox* GrpCurrent = nullptr;
    QLabel* LblRSense = nullptr;
    TFloatSpinEdit* EditRSense = nullptr;
    QLabel* LblCurrentRMS = nullptr;
    TStaticText* StaticCurrentRMS = nullptr;
    QLabel* LblCurrentPeak = nullptr;
    TStaticText* StaticCurrentPeak = nullptr;

    // ---- status page and its poll
    bool PollPending = false;                // the poll loop runs: one WM_STATUS_POLL at most
    QLabel* LblDrvStatusPhA = nullptr;
    TNewLed* LedDrvStatusPhA = nullptr;
    QLabel* LblDrvStatusPhB = nullptr;
    TNewLed* LedDrvStatusPhB = nullptr;
    QLabel* LblDrvStatusMStep = nullptr;
    TStaticText* StaticDrvStatusMStep = nullptr;
    QLabel* LblDrvStatusLW = nullptr;
    TStaticText* StaticDrvStatusLW = nullptr;
    QLabel* LblDrvStatusAT = nullptr;
    TStaticText* StaticDrvStatusAT = nullptr;
    std::array<QLabel*, 8> FlagLabels{};   // bit 7 (STST) first
    std::array<TNewLed*, 8> FlagLeds{};    // bit 7 (STST) first
    QLabel* LblDrvStatusPinLW = nullptr;
    TNewLed* LedDrvStatusLWPin = nullptr;

    // ---- graph page and the status recording
    TGraphHistory History;                  // LWLine, ATLine, TimeStep
    std::unique_ptr<QImage> Bitmap;
    TGraphBackdrop GraphBackdrop;           // the graph's grid and bands, drawn once
    TStatusRecorder* Recorder = nullptr;
    TPaintBox* PBGraph = nullptr;
    TPaintBox* PBScale = nullptr;
    TRotatedLabel* LblATLine = nullptr;
    TRotatedLabel* LblLWLine = nullptr;
    QLabel* LblGraphRecording = nullptr;    // shown while a recording runs
    QAction* ItemGraphSavePng = nullptr;    // the graph's context menu
    QAction* ItemGraphSavePng2x = nullptr;
    QAction* ItemGraphCopy = nullptr;

    // ---- Step/Dir page
    QGroupBox* GrpStepDir = nullptr;
    QLabel* LblStepDirAcceleration = nullptr;
    TSpinEdit* EditStepDirAcceleration = nullptr;
    QLabel* LblStepDirVelocity = nullptr;
    TSpinEdit* EditStepDirVelocity = nullptr;
    QLabel* LblPosition = nullptr;
    TSpinEdit* EditPosition = nullptr;
    QLabel* LblStopOnStall = nullptr;
    TSpinEdit* EditStopOnStall = nullptr;
    QGroupBox* GrpQRX95x = nullptr;
    QGroupBox* GrpSpeed = nullptr;
    QLabel* LblMotorFullSteps = nullptr;
    QComboBox* CbMotorFullSteps = nullptr;
    QLabel* LblMotorRPM = nullptr;
    TStaticText* StaticMotorRPM = nullptr;
    QLabel* LblMotorRPS = nullptr;
    TStaticText* StaticMotorRPS = nullptr;

    // ---- page builders, each beside its subsystem
    void BuildMenu();
    void BuildRegisterPages();     // app/registers/RegisterPages.cpp
    void SetRegisterTabOrder();    // app/registers/RegisterPages.cpp, after the calculator groups exist
    QWidget* RegisterPage(RegisterGroup group) const;
    void BuildCurrentGroup();      // app/calc/CalculatorPages.cpp
    void BuildStatusPage();        // app/status/StatusPage.cpp
    void BuildGraphPage();         // app/graph/GraphPage.cpp
    void BuildGraphMenu();         // app/graph/GraphPicture.cpp
    void BuildRecording();         // app/status/StatusRecording.cpp
    void BuildStepDirPage();       // app/stepdir/StepDirPage.cpp
    void BuildSpeedGroup();        // app/calc/CalculatorPages.cpp
    std::unique_ptr<TMotionSource> StepDirEdits() const;  // app/stepdir/MotionCommands.cpp: read as each frame is built
    bool PollMayGoOn() const;      // app/status/StatusPoll.cpp
    // Tools menu and the loadWatch sweep window (app/ToolsMenu.cpp)
    void BuildToolsMenu();
    void ItemToolsSweepClick();
    bool SweepRunning() const;
    void StopSweepThen(std::function<void()> then);  // the motor stopped before the port closes
    QMenu* menuTools_ = nullptr;
    QAction* itemToolsSweep_ = nullptr;
    TSweepWindow* sweepWindow_ = nullptr;   // made on first use, hidden when closed
    void ItemToolsFramesClick();
    QAction* itemToolsFrames_ = nullptr;
    TFrameWindow* frameWindow_ = nullptr;   // made on first use, hidden when closed
    // A sweep's Stop that could not go out before its port was unplugged:
    // sent first when that port is connected again.
    struct TOwedStop {
        QString path;
        std::int32_t acceleration = 0;
    };
    std::optional<TOwedStop> owedStop_;
    void SendOwedStop();           // app/Connection.cpp
    TBoard* board_ = nullptr;
    std::unique_ptr<TBoardActions> actions_;
    TPortWatcher* portWatcher_ = nullptr;
    QString discoveryRoot_;
    TStartUp startUp_ = TStartUp::Now;
    void CloseIfRequested();
    bool formClosed_ = false;
    bool closeRequested_ = false;             // closed during a wait: close once it has returned
    bool programPageChange_ = false;
};
