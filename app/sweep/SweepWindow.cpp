/*
 * A window that takes a sweep plan from its inputs, runs it on the board one velocity at a time,
 * and plots, lists, saves and copies the results. A run moves through phase_ from Starting to
 * Running and back to Idle. StartClick asks and queues BeginRun, which reads the module's settings
 * and makes the TSweepRun; each Step measures one velocity and queues the next, all through the
 * board's action queue. StopRun ends a run at once when nothing is in flight, or leaves the next
 * queued action to end it. EndRun is where a run ends, and it runs the callbacks StopRun kept.
 * runs_, the run list's rows and the plot's series share indices.
 */
#include "app/sweep/SweepWindow.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

#include "app/Widgets.h"
#include "app/msgbox/QRXLMsgBox.h"
#include "board/Board.h"
#include "board/Sweep.h"
#include "app/BoardActions.h"
#include "app/sweep/SweepChart.h"
#include "app/sweep/SweepLegend.h"
#include "app/sweep/SweepPlotView.h"
#include "toolkit/Application.h"
#include "toolkit/PictureDensity.h"
#include "toolkit/PngFile.h"
#include "toolkit/TSpinEdit.h"
#include "base/WholeFile.h"
#include "toolkit/WindowPlacement.h"

namespace {

// Both save dialogs use these same options.
constexpr int kFileOptions = TFileDialog::OverwritePrompt | TFileDialog::HideReadOnly | TFileDialog::PathMustExist |
                             TFileDialog::EnableSizing;

// Roomy where the screen allows.
constexpr QSize kRoomySize(980, 560);

QPushButton* Button(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(PlainCaption(caption));
    return button;
}

} // namespace

TSweepWindow::TSweepWindow(TBoard& board, TBoardActions& actions, QWidget* parent)
    : QWidget(parent, Qt::Window),
      CsvDialog(TFileDialog::Save, QStringLiteral("Save sweep as CSV"),
                QStringLiteral("CSV files (*.csv)|*.csv|All files (*.*)|*.*"), QStringLiteral("csv"), kFileOptions),
      PngDialog(TFileDialog::Save, QStringLiteral("Save sweep plot as PNG"),
                QStringLiteral("PNG pictures (*.png)|*.png|All files (*.*)|*.*"), QStringLiteral("png"), kFileOptions),
      board_(board),
      actions_(actions)
{
    setObjectName(QStringLiteral("SweepWindow"));
    setWindowTitle(QStringLiteral("loadWatch sweep"));

    auto* side = new QWidget(this);
    side->setObjectName(QStringLiteral("SweepSide"));
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    auto* inputs = new QGroupBox(QStringLiteral(" Sweep "), side);
    inputs->setObjectName(QStringLiteral("GrpSweep"));
    BuildInputs(inputs);
    sideLayout->addWidget(inputs);

    auto* runButtons = new QHBoxLayout;
    btnStart_ = Button(side, "BtnSweepStart", QStringLiteral("&Start"));
    btnCancel_ = Button(side, "BtnSweepCancel", QStringLiteral("&Cancel"));
    runButtons->addWidget(btnStart_);
    runButtons->addWidget(btnCancel_);
    sideLayout->addLayout(runButtons);

    progress_ = new QProgressBar(side);
    progress_->setObjectName(QStringLiteral("ProgressSweep"));
    progress_->setAccessibleName(QStringLiteral("Sweep progress"));
    // Range 0 to 1 at value 0 shows an empty bar until a run sets its real range.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    sideLayout->addWidget(progress_);
    timeLeft_ = new QLabel(side);
    timeLeft_->setObjectName(QStringLiteral("LblSweepTimeLeft"));
    timeLeft_->setAccessibleName(QStringLiteral("Time left"));
    sideLayout->addWidget(timeLeft_);
    sideLayout->addSpacing(6);  // "Done" apart from the list's caption

    auto* runsLabel = new QLabel(QStringLiteral("R&uns shown:"), side);
    runsLabel->setObjectName(QStringLiteral("LblSweepRuns"));
    runList_ = new QListWidget(side);
    runList_->setObjectName(QStringLiteral("ListSweepRuns"));
    runList_->setAccessibleName(QStringLiteral("Runs shown"));
    runsLabel->setBuddy(runList_);
    sideLayout->addWidget(runsLabel);
    sideLayout->addWidget(runList_, 1);

    auto* fileButtons = new QGridLayout;
    btnClear_ = Button(side, "BtnSweepClear", QStringLiteral("Clea&r"));
    btnCopy_ = Button(side, "BtnSweepCopy", QStringLiteral("C&opy"));
    btnSaveCsv_ = Button(side, "BtnSweepSaveCsv", QStringLiteral("Save CS&V..."));
    btnSavePng_ = Button(side, "BtnSweepSavePng", QStringLiteral("Save P&NG..."));
    fileButtons->addWidget(btnSaveCsv_, 0, 0);
    fileButtons->addWidget(btnSavePng_, 0, 1);
    fileButtons->addWidget(btnCopy_, 1, 0);
    fileButtons->addWidget(btnClear_, 1, 1);
    sideLayout->addLayout(fileButtons);

    BuildChart();

    // On a small screen at a high scale the inputs scroll rather than push
    // the window past the screen's edge.
    auto* sideScroll = new QScrollArea(this);
    sideScroll->setObjectName(QStringLiteral("SweepSideScroll"));
    sideScroll->setFrameShape(QFrame::NoFrame);
    sideScroll->setWidgetResizable(true);
    sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideScroll->setWidget(side);
    // The minimum width leaves room for the vertical scroll bar, so that when it appears the
    // inputs are not squeezed; the horizontal bar is off.
    sideScroll->setMinimumWidth(side->sizeHint().width() + sideScroll->verticalScrollBar()->sizeHint().width());
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(sideScroll);
    layout->addWidget(plot_, 1);

    // Handlers that open a dialog start at the top level; the sweep's steps
    // go on inside their modal loops.
    const auto topLevel = [this](void (TSweepWindow::*handler)()) {
        // Cancel and Clear are connected directly and Copy goes only through RunHandler: none of
        // them opens a dialog.
        return [this, handler] { RunHandler([&] { actions_.RunAtTopLevel([this, handler] { (this->*handler)(); }); }); };
    };
    connect(btnStart_, &QPushButton::clicked, this, topLevel(&TSweepWindow::StartClick));
    connect(btnCancel_, &QPushButton::clicked, this, [this] { StopRun(); });
    connect(btnClear_, &QPushButton::clicked, this, [this] { ClearClick(); });
    connect(btnSaveCsv_, &QPushButton::clicked, this, topLevel(&TSweepWindow::SaveCsvClick));
    connect(btnSavePng_, &QPushButton::clicked, this, topLevel(&TSweepWindow::SavePngClick));
    connect(btnCopy_, &QPushButton::clicked, this, [this] { RunHandler([this] { CopyClick(); }); });
    connect(runList_, &QListWidget::itemChanged, this, &TSweepWindow::RunChecked);
    // An unplug or Interface > Close: nothing more can be sent.
    connect(&board_, &TBoard::PortEnded, this, [this] {
        // Answering No closes Start's pending question, so StartClick returns without starting.
        if (question_)
            question_->done(MessageButtonAnswer(TMessageButton::No));
        StopRun();
    });

    UpdateControls();
    resize(kRoomySize);
}

void TSweepWindow::PlaceBeside(const QWidget* main)
{
    PlaceWindowBeside(*this, main, kRoomySize);
}

TSweepWindow::~TSweepWindow() = default;

void TSweepWindow::BuildInputs(QWidget* box)
{
    auto* form = new QFormLayout(box);
    // Each call adds a label and a spin edit, with the label as its buddy so that its mnemonic
    // focuses the edit.
    const auto add = [&](const char* labelName, const QString& caption, const char* editName, std::int64_t minimum,
                         std::int64_t maximum, std::int64_t value) {
        auto* label = new QLabel(caption, box);
        label->setObjectName(QString::fromLatin1(labelName));
        auto* edit = new TSpinEdit(box);
        edit->setObjectName(QString::fromLatin1(editName));
        edit->SetRange(minimum, maximum);
        edit->SetValue(value);
        edit->setAccessibleName(PlainCaption(caption));
        edit->setMinimumWidth(80);
        label->setBuddy(edit);
        form->addRow(label, edit);
        return edit;
    };
    const TSweepPlan defaults;
    // From and To allow negative velocities down to minus the limit. From, To, Steps and
    // Acceleration start from fixed values, while Settle and Samples take TSweepPlan's defaults.
    editFrom_ = add("LblSweepFrom", QStringLiteral("&From (pps):"), "EditSweepFrom", -kSweepVelocityLimit,
                    kSweepVelocityLimit, 1000);
    editTo_ = add("LblSweepTo", QStringLiteral("&To (pps):"), "EditSweepTo", -kSweepVelocityLimit,
                  kSweepVelocityLimit, 10000);
    editSteps_ = add("LblSweepSteps", QStringLiteral("Ste&ps:"), "EditSweepSteps", 1, kSweepStepsLimit, 10);
    editAcceleration_ = add("LblSweepAcceleration", QStringLiteral("&Acceleration (pps/s):"),
                            "EditSweepAcceleration", 1, kSweepAccelerationLimit, 10000);
    editSettle_ = add("LblSweepSettle", QStringLiteral("Sett&le time (ms):"), "EditSweepSettle", 0,
                      kSweepSettleLimitMs, defaults.settleMs);
    editSamples_ = add("LblSweepSamples", QStringLiteral("Sa&mples per step:"), "EditSweepSamples", 1,
                       kSweepSamplesLimit, defaults.samples);
}

void TSweepWindow::BuildChart()
{
    // MakeSweepPlot never returns null, so plotView_ needs no check anywhere below.
    plotView_ = MakeSweepPlot(this);
    legend_ = new TSweepLegend(this);
    connect(legend_, &TSweepLegend::Clicked, this, [this](int index) {
        // A click hides or shows the run, as its check box in the list does.
        if (QListWidgetItem* item = runList_->item(index))
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    plot_ = new TSweepPlot(plotView_->Widget(), legend_, this);
    // Axes are set with no runs yet, so the empty plot already has its ranges.
    UpdateAxes();
}

TSweepPlan TSweepWindow::PlanFromInputs() const
{
    TSweepPlan plan;
    // The spin edits' ranges keep each value inside the plan's limits before the narrowing casts.
    plan.from = std::int32_t(editFrom_->Value());
    plan.to = std::int32_t(editTo_->Value());
    plan.steps = int(editSteps_->Value());
    plan.acceleration = std::int32_t(editAcceleration_->Value());
    plan.settleMs = int(editSettle_->Value());
    plan.samples = int(editSamples_->Value());
    return plan;
}

void TSweepWindow::SetConnected(bool connected)
{
    connected_ = connected;
    UpdateControls();
}

void TSweepWindow::StartClick()
{
    if (Running() || !connected_ || !board_.IsOpen())
        return;
    const TSweepPlan plan = PlanFromInputs();
    // Named by the fields' captions.
    CheckSweepPlan(plan, {"From", "To", "Steps", "Acceleration", "Settle time", "Samples per step"});
    // Over this window, not the main one; an unplug calls it off.
    if (ShowMessageFormOver(this, SweepStartQuestion(plan), TMessageKind::Confirmation,
                            TMessageButton::Yes | TMessageButton::No, 0, &question_) !=
        MessageButtonAnswer(TMessageButton::Yes))
        return;
    // The port may have closed while the question was open.
    if (Running() || !connected_ || !board_.IsOpen())
        return;
    phase_ = Phase::Starting;
    stopRequested_ = false;
    // One progress unit is one velocity step.
    progress_->setRange(0, plan.steps);
    progress_->setValue(0);
    timeLeft_->setText(SweepTimeLeftText(SweepSecondsLeft(plan, 0, 0.0)));
    UpdateControls();
    // BeginRun is queued, not called here, so that it runs behind whatever the board's actions
    // already hold.
    Queue([this, plan] { BeginRun(plan); });
}

void TSweepWindow::Queue(std::function<void()> action)
{
    // The program's, not the user's: a failure elsewhere must not drop a
    // step, or the motor would be left turning.
    RunHandler([&] { actions_.Run(std::move(action), TBoardActions::Origin::Program); });
}

void TSweepWindow::BeginRun(const TSweepPlan& plan)
{
    // If the phase changed while BeginRun waited in the queue, it does nothing.
    if (phase_ != Phase::Starting)
        return;
    if (stopRequested_ || !board_.IsOpen()) {
        EndRun();
        return;
    }
    // inAction_ tells StopRun that a board call is under way, so it leaves the ending to this
    // action.
    inAction_ = true;
    TSweepRunRecord record;
    try {
        // From the module, not the page: its fields may not have been set.
        const QMap<QString, int> lws = board_.Get(QStringLiteral("LWSCONF"));
        record.settings = {lws.value(QStringLiteral("LWThreshold")), lws.value(QStringLiteral("SFilt")) != 0,
                           lws.value(QStringLiteral("CS"))};
        run_ = std::make_unique<TSweepRun>(board_, plan);
        run_->OnVelocity = [this](std::int32_t) { emit VelocityCommanded(); };
    } catch (...) {
        inAction_ = false;
        EndRun(true);
        // The run is ended as failed, and the exception goes on so that the failure is shown.
        throw;
    }
    inAction_ = false;
    // The number is taken only after a good start, so a failed start uses none.
    record.number = nextNumber_++;
    runs_.push_back(record);
    // AddRunSeries shows runs_.size() - 1, which is why the record is pushed first.
    AddRunSeries(runs_.back());
    phase_ = Phase::Running;
    UpdateControls();
    Queue([this] { Step(); });
}

void TSweepWindow::Step()
{
    if (phase_ != Phase::Running || !run_)
        return;
    if (stopRequested_) {
        EndRun();
        return;
    }
    inAction_ = true;
    TSweepRow row;
    bool measured = false;
    try {
        // Next is given a check of stopRequested_, so a Cancel during the step can cut it short.
        measured = run_->Next(row, [this] { return !stopRequested_; });
    } catch (const ESweepCancelled&) {
        // Cancel, a close or someone's Stop: the run has stopped, nothing failed.
        inAction_ = false;
        EndRun();
        return;
    } catch (...) {
        // The run has stopped the motor on its way out; the failure is
        // shown once, as everywhere else.
        inAction_ = false;
        EndRun(true);
        throw;
    }
    inAction_ = false;
    if (measured) {
        // The row joins the last run, which is the one running, and its whole series is redrawn.
        runs_.back().rows.push_back(row);
        ShowRun(runs_.size() - 1);
        progress_->setValue(run_->Done());
        timeLeft_->setText(SweepTimeLeftText(run_->SecondsLeft()));
    }
    // The run ends when Next measured nothing, when the plan is finished, or when a stop came
    // during the step; otherwise the next step is queued.
    if (!measured || run_->Finished() || stopRequested_) {
        EndRun();
        return;
    }
    Queue([this] { Step(); });
}

void TSweepWindow::StopRun(std::function<void()> then)
{
    // Without a run, `then` runs at once; during a run it waits in afterStop_ for EndRun.
    if (!Running()) {
        if (then)
            then();
        return;
    }
    stopRequested_ = true;
    if (then)
        afterStop_.push_back(std::move(then));
    // Our next board action is queued behind whatever runs or waits now,
    // and ends the run; only when nothing does is it ended here.
    if (inAction_ || actions_.Running() || board_.Busy())
        return;
    EndRun();
}

void TSweepWindow::EndRun(bool failed)
{
    // Whether the run completed is read before run_ is reset.
    const bool complete = run_ && run_->Finished() && run_->Done() == run_->Total();
    // A run that may have left the motor turning stops it as it goes.
    if (run_ && !run_->Abandon())
        emit StopNotSent(run_->Plan().acceleration);
    run_.reset();
    phase_ = Phase::Idle;
    stopRequested_ = false;
    // The status reads a failure first, then Done for a full run, and Stopped otherwise.
    timeLeft_->setText(failed     ? QStringLiteral("Stopped after a failure")
                       : complete ? QStringLiteral("Done")
                                  : QStringLiteral("Stopped"));
    UpdateControls();
    emit RunEnded();
    std::vector<std::function<void()>> then;
    // The callbacks are swapped out first, so one that calls StopRun again adds to a fresh list,
    // not the one being walked.
    then.swap(afterStop_);
    for (const auto& f : then)
        f();
}

void TSweepWindow::AddRunSeries(const TSweepRunRecord& run)
{
    plotView_->AddRun(SweepLegendText(run), SweepRunStyle(run.number));
    auto* item = new QListWidgetItem(SweepLegendText(run));
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // The check is set before the item joins the list, so no itemChanged reaches RunChecked for
    // it.
    item->setCheckState(Qt::Checked);
    runList_->addItem(item);
    ShowRun(runs_.size() - 1);
}

void TSweepWindow::ShowRun(std::size_t index)
{
    const TSweepRunRecord& run = runs_[index];
    // The series is rebuilt from all the run's rows each time. The legend and axes are then
    // rebuilt over every run, since one run's rows or visibility can move the shared ranges.
    plotView_->ShowRun(index, SweepSeries(run.rows), run.visible);
    UpdateLegend();
    UpdateAxes();
}

void TSweepWindow::UpdateLegend()
{
    std::vector<TSweepLegend::Entry> entries;
    for (const TSweepRunRecord& run : runs_)
        entries.push_back({SweepLegendText(run), SweepRunStyle(run.number), run.visible});
    legend_->SetEntries(std::move(entries));
    // The legend's height may change with its entries. Arrange places it again, and updateGeometry
    // passes the new size hints up.
    plot_->Arrange();
    plot_->updateGeometry();
}

void TSweepWindow::RunChecked(QListWidgetItem* item)
{
    const int row = runList_->row(item);
    // The list's row is the run's index in runs_; a row outside runs_ is ignored.
    if (row < 0 || std::size_t(row) >= runs_.size())
        return;
    runs_[std::size_t(row)].visible = item->checkState() == Qt::Checked;
    ShowRun(std::size_t(row));
}

void TSweepWindow::UpdateAxes()
{
    // Ranges come from every run, and SweepAxes keeps only the visible ones.
    plotView_->SetAxes(SweepAxes(runs_));
}

void TSweepWindow::ClearClick()
{
    // Clearing is refused during a run, because its later steps append to runs_.back().
    if (Running())
        return;
    plotView_->Clear();
    runs_.clear();
    // The legend is rebuilt empty, and the progress and status are reset, so nothing of the old
    // runs is left showing.
    nextNumber_ = 1;  // a fresh plot counts from 1 again
    runList_->clear();
    UpdateLegend();
    progress_->setValue(0);
    timeLeft_->clear();
    UpdateAxes();
    UpdateControls();
}

void TSweepWindow::UpdateControls()
{
    const bool idle = !Running();
    for (TSpinEdit* edit : {editFrom_, editTo_, editSteps_, editAcceleration_, editSettle_, editSamples_})
        edit->setEnabled(idle);
    btnStart_->setEnabled(idle && connected_);
    btnCancel_->setEnabled(!idle);
    btnClear_->setEnabled(idle && !runs_.empty());
    for (QPushButton* b : {btnSaveCsv_, btnSavePng_, btnCopy_})
        b->setEnabled(!runs_.empty());
}

QImage TSweepWindow::ChartPicture() const
{
    // The chart as shown, at the screen's density, over the whole legend:
    // the picture names every run, whatever part of the legend is scrolled to.
    QWidget* plot = plotView_->Widget();
    const QImage chart = plot->grab().toImage();
    const qreal ratio = chart.devicePixelRatio();
    const int width = plot->width();
    const int legend = legend_->heightForWidth(width);
    // The picture is the chart's height plus the legend's full height at the chart's width. It
    // takes the grabbed chart's pixel ratio, so painting stays in widget units.
    QImage picture(PicturePixels(QSize(width, plot->height() + legend), ratio), QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawImage(QPoint(0, 0), chart);
    // Moved below the chart, Paint draws the legend from its own origin.
    painter.translate(0, plot->height());
    legend_->Paint(painter, width);
    return picture;
}

bool TSweepWindow::SaveCsv(const QString& fileName)
{
    QString refusal;
    // The whole CSV goes through WriteWholeFile; a refusal is shown and the save reports false.
    const bool ok = WriteWholeFile(fileName, SweepRunsCsv(runs_), &refusal);
    if (!ok)
        ShowFileWriteError(refusal);
    return ok;
}

bool TSweepWindow::SavePng(const QString& fileName)
{
    QString refusal;
    const bool ok = WritePngFile(ChartPicture(), fileName, &refusal);
    if (!ok)
        ShowFileWriteError(refusal);
    return ok;
}

void TSweepWindow::SaveCsvClick()
{
    if (CsvDialog.Execute(this))
        SaveCsv(CsvDialog.FileName);
}

void TSweepWindow::SavePngClick()
{
    if (PngDialog.Execute(this))
        SavePng(PngDialog.FileName);
}

void TSweepWindow::CopyClick()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setImage(ChartPicture());
}

void TSweepWindow::closeEvent(QCloseEvent* event)
{
    // Hidden, not destroyed: the runs stay, and a step that runs returns
    // into a window that still exists.
    StopRun();
    QWidget::closeEvent(event);
}
