#pragma once

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/registers/RegisterFields.h"
#include "config/Config.h"
#include "config/FieldTable.h"
#include "monitor/StatusReading.h"
#include "toolkit/TFileDialog.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class TBoard;
class TBoardActions;
class TCurrentGroup;
class TFrameWindow;
class TGraphPage;
class TPortWatcher;
class TRegisterPage;
class TStatusPage;
class TStatusRecorder;
class TStepDirPage;
class TSweepWindow;

// The evaluation tool's one window, on top of the board layer (board/Board.h),
// which talks to the module: the shell that owns the menu, the pages, the
// board with its queue of board actions, the connection and the files. Each
// page owns its controls and their handlers (app/registers/, app/status/,
// app/graph/, app/stepdir/, app/calc/); others find the controls by object
// name.
class TFormEval953Main : public QMainWindow
{
    Q_OBJECT
public:
    // Discovery reads the system's port list below discoveryRoot: "/" but in
    // tests and on the command line, which list no ports of this machine.
    // The program builds the pages it does not open on, and lists the
    // ports, once the window has drawn itself the first time, and leaves the
    // icon to the application object (AfterFirstPaint), so that the window
    // shows sooner; the default does all at once. A page asked for before
    // is built then.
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

    // ---- the pages
    TRegisterPage& RegisterPage(RegisterGroup group) const;
    TRegisterFields& RegisterFields() { return Pages().fields_; }    // the five register pages' fields by field
    const TRegisterFields& RegisterFields() const { return Pages().fields_; }
    TCurrentGroup& CurrentGroup() const { return *Pages().currentGroup_; }  // on the LWCSCONF page
    TStatusPage& StatusPage() const { return *Pages().statusPage_; }
    TGraphPage& GraphPage() const { return *Pages().graphPage_; }
    TStepDirPage& StepDirPage() const { return *Pages().stepDirPage_; }

    // ---- the module (board/Board.h): port, exchange, queue, derived state
    TBoard& Board() const { return *board_; }
    // The queue that keeps board actions apart (app/BoardActions.h).
    TBoardActions& Actions() const { return *actions_; }

    // ---- command exchange (app/WindowExchange.cpp)
    // A handler that talks to the module runs now or queues behind the one that runs.
    void RunBoardAction(std::function<void()> action);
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

    // ---- files and export (app/ConfigFileHandlers.cpp, app/ExportHandler.cpp)
    void ItemFileLoadClick();
    void ItemFileSaveClick();
    void ItemFileExportClick();
    void LoadConfiguration(const QString& fileName);  // the load after the dialog
    void SaveConfiguration(const QString& fileName);  // the save after the dialog
    TConfig ShownConfiguration() const;               // what a save writes
    bool ExportDatagrams(const QString& fileName);    // false after "File write error!"

    // ---- the status poll (app/StatusPoll.cpp): it owns the link while DRVSTATUS or Graph shows
    void PageControlChange();
    void WMStatusPoll();
    StatusReading RunStatusCycle();             // one cycle on the board; raises when the loop must stop
    bool PollPageShowing() const;               // DRVSTATUS or Graph: the poll owns the link

    // ---- status recording (app/StatusRecording.cpp)
    void ItemFileRecordClick();
    void StopStatusRecording();                 // the port closes, the window closes

    // ---- what the window shows, read-only for its observers
    std::array<QPushButton*, 17> BoardControls() const;  // in switching order
    QAction* ConnectedPortItem() const { return CheckedMenuItem; }
    bool PollQueued() const { return PollPending; }
    const TStatusRecorder& StatusRecorder() const { return *Recorder; }
    enum class Dialog { Load, Save, Export, Record };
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

    // ---- menu; the board's state (reset request, derived register state,
    // commanded velocity) is the board's
    QAction* ItemFileRecord = nullptr;      // checked while a recording runs
    QMenu* ItemInterfaceOpen = nullptr;
    QAction* ItemInterfaceClose = nullptr;
    QActionGroup* PortItems = nullptr;
    QAction* CheckedMenuItem = nullptr;     // the open port's item

    // ---- pages
    QTabWidget* PageControl = nullptr;
    std::array<TRegisterPage*, RegisterGroupCount> registerPages_{};  // in kRegisterGroups' order
    TRegisterFields fields_;
    TCurrentGroup* currentGroup_ = nullptr;
    TStatusPage* statusPage_ = nullptr;
    TGraphPage* graphPage_ = nullptr;
    TStepDirPage* stepDirPage_ = nullptr;
    QLabel* ImgLowHeat = nullptr;

    // ---- the status poll and the recording
    bool PollPending = false;                // the poll loop runs: one WM_STATUS_POLL at most
    TStatusRecorder* Recorder = nullptr;

    void BuildMenu();
    void BuildPages();
    void BuildFirstPage();         // DRVCTRL, with the other pages' tabs on stand-ins
    void BuildOtherPages();
    void AddRegisterPage(RegisterGroup group, int index);
    void AddPage(QWidget* page, const QString& caption, int index);
    // Every page built, the other pages' too: what reaches a page goes through here.
    void EnsurePages();
    void StartOtherPages();
    TFormEval953Main& Pages() const;
    bool otherPagesBuilt_ = false;
    bool formCreated_ = false;
    void BuildRecording();         // app/StatusRecording.cpp
    bool PollMayGoOn() const;      // app/StatusPoll.cpp
    // Tools menu and the loadWatch sweep window (app/ToolsMenu.cpp)
    void BuildToolsMenu();
    void ItemToolsSweepClick();
    bool SweepRunning() const;
    void StopSweepThen(std::function<void()> then);  // the motor stopped before the port closes
    QAction* itemToolsSweep_ = nullptr;
    TSweepWindow* sweepWindow_ = nullptr;   // made on first use, hidden when closed
    void ItemToolsFramesClick();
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
