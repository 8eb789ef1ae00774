#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "board/SweepPlan.h"
#include "app/sweep/SweepRuns.h"
#include "toolkit/TFileDialog.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class TBoard;
class TBoardActions;
class TMessageForm;
class TSpinEdit;
class TSweepLegend;
class TSweepPlot;
class TSweepPlotView;
class TSweepRun;

// The loadWatch sweep: its inputs, Start and Cancel, the progress, and the
// plot of the runs made so far. One TSweepRun::Next() per board action, so
// the window stays responsive and other board actions queue between steps.
// Closing the window hides it: its runs stay until cleared.
class TSweepWindow : public QWidget
{
    Q_OBJECT
public:
    TSweepWindow(TBoard& board, TBoardActions& actions, QWidget* parent);
    ~TSweepWindow() override;

    // From Start's confirmation until the motor has been stopped.
    bool Running() const { return phase_ != Phase::Idle; }
    // Cancel or a close has been seen; the run ends at its next exchange.
    bool StopRequested() const { return stopRequested_; }
    void SetConnected(bool connected);
    // Sized to fit the screen with its frame, beside `main` where there is room.
    void PlaceBeside(const QWidget* main);

    // Ends the run, the motor stopped: at once when nothing talks to the
    // module, else when the board action that runs has returned (a step
    // ends before its next exchange). `then` runs once the run has ended.
    void StopRun(std::function<void()> then = {});

    const std::vector<TSweepRunRecord>& Runs() const { return runs_; }
    TSweepPlan PlanFromInputs() const;
    // The plot and its legend as shown, at the screen's density.
    QImage ChartPicture() const;
    bool SaveCsv(const QString& fileName);   // false after the file write error box
    bool SavePng(const QString& fileName);

    TFileDialog CsvDialog;
    TFileDialog PngDialog;

signals:
    // The motor has been stopped (or could not be any more).
    void RunEnded();
    // The run has commanded a velocity (the board's ActualVelocity).
    void VelocityCommanded();
    // The run ended with the motor maybe turning: its Stop, with this
    // acceleration, could not go out.
    void StopNotSent(std::int32_t acceleration);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Phase { Idle, Starting, Running };

    void BuildInputs(QWidget* box);
    void BuildChart();
    void StartClick();
    void ClearClick();
    void SaveCsvClick();
    void SavePngClick();
    void CopyClick();
    void BeginRun(const TSweepPlan& plan);   // a board action
    void Step();                             // a board action
    void Queue(std::function<void()> action);
    // `failed`: a failure ended the run, whatever it had measured.
    void EndRun(bool failed = false);
    void AddRunSeries(const TSweepRunRecord& run);
    void ShowRun(std::size_t index);
    void RunChecked(QListWidgetItem* item);
    void UpdateAxes();
    void UpdateLegend();
    void UpdateControls();

    TBoard& board_;
    TBoardActions& actions_;
    Phase phase_ = Phase::Idle;
    bool connected_ = false;
    bool inAction_ = false;          // BeginRun or Step is on the stack
    bool stopRequested_ = false;
    std::vector<std::function<void()>> afterStop_;
    std::unique_ptr<TSweepRun> run_;
    std::vector<TSweepRunRecord> runs_;
    int nextNumber_ = 1;
    QPointer<TMessageForm> question_;  // Start's, while it is open

    TSpinEdit* editFrom_ = nullptr;
    TSpinEdit* editTo_ = nullptr;
    TSpinEdit* editSteps_ = nullptr;
    TSpinEdit* editAcceleration_ = nullptr;
    TSpinEdit* editSettle_ = nullptr;
    TSpinEdit* editSamples_ = nullptr;
    QPushButton* btnStart_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    QPushButton* btnClear_ = nullptr;
    QPushButton* btnSaveCsv_ = nullptr;
    QPushButton* btnSavePng_ = nullptr;
    QPushButton* btnCopy_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* timeLeft_ = nullptr;
    QListWidget* runList_ = nullptr;
    TSweepPlotView* plotView_ = nullptr;  // the runs drawn; its widget is a child of this window
    TSweepLegend* legend_ = nullptr;
    TSweepPlot* plot_ = nullptr;  // the chart and its legend: what is saved and copied
};
