#include "app/QRXM_DB718Main.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QStyle>
#include <QCloseEvent>
#include <QDialog>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>

#include "app/AppConfig.h"
#include "app/BoardActions.h"
#include "app/Logo.h"
#include "app/ProgramIcon.h"
#include "app/StatusPoll.h"
#include "app/calc/CurrentGroup.h"
#include "app/calc/SpeedGroup.h"
#include "app/frames/FrameWindow.h"
#include "app/graph/GraphPage.h"
#include "app/registers/RegisterPage.h"
#include "app/status/StatusPage.h"
#include "app/stepdir/StepDirPage.h"
#include "app/sweep/SweepWindow.h"
#include "board/Board.h"
#include "link/serial/async32.h"
#include "toolkit/Application.h"
#include "toolkit/CompactTabStyle.h"
#include "toolkit/FirstPaint.h"
#include "toolkit/Fonts.h"
#include "toolkit/HelpFacility.h"
#include "toolkit/PageKeys.h"
#include "toolkit/TSpinEdit.h"

namespace {

constexpr int kClientWidth = 538;
constexpr int kClientHeight = 294;
// What the waits may take once the window closes; a module that answers
// does so within a few milliseconds.
constexpr int kLeaveWithinMs = 60;

} // namespace

TFormEval953Main::TFormEval953Main(const QString& discoveryRoot, QWidget* parent, TStartUp startUp)
    : QMainWindow(parent),
      OpenDialog(TFileDialog::Open, QStringLiteral("Load QRX953 configuration file"),
                 QStringLiteral("QRX953 configuration files (*.953)|*.953|All files (*.*)|*.*"),
                 QStringLiteral("953"),
                 TFileDialog::HideReadOnly | TFileDialog::PathMustExist | TFileDialog::FileMustExist |
                     TFileDialog::EnableSizing),
      SaveDialog(TFileDialog::Save, QStringLiteral("Save QRX953 configuration file"),
                 QStringLiteral("QRX953 configuration files (*.953)|*.953|All files|*.*"),
                 QStringLiteral("953"),
                 TFileDialog::OverwritePrompt | TFileDialog::HideReadOnly | TFileDialog::PathMustExist |
                     TFileDialog::EnableSizing),
      ExportDialog(TFileDialog::Save, QStringLiteral("Export SPI data"),
                   QStringLiteral("C files (*.c)|*.c|All files (*.*)|*.*"), QStringLiteral("c"),
                   TFileDialog::OverwritePrompt | TFileDialog::HideReadOnly | TFileDialog::PathMustExist |
                       TFileDialog::EnableSizing),
      discoveryRoot_(discoveryRoot),
      startUp_(startUp)
{
    setObjectName(QStringLiteral("FormEval953Main"));
    setWindowTitle(QStringLiteral("QRXM-DB-718 V1.3 Stepper Motor Evaluation Tool"));
    // Decoding the icon's sizes takes longer than drawing a page: the
    // program gives it to the application after the first drawing, and the
    // window takes it from there.
    if (startUp_ == TStartUp::Now)
        setWindowIcon(ProgramIcon());
    // Fixed frame: minimise and close, no maximise, no resizing.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    QApplication::setFont(SetupWindowFont());  // menus and dialogs too
    setFont(SetupWindowFont());

    board_ = new TBoard(this);
    board_->setObjectName(QStringLiteral("Board"));
    // Before anything else listens to the board: the queue goes on first
    // when an exchange ends.
    actions_ = std::make_unique<TBoardActions>(*board_);
    actions_->OnFinished = [this] { CloseIfRequested(); };
    actions_->RunReported = [](const TBoardActions::Action& action) { RunHandler(action); };
    connect(board_, &TBoard::Idle, this, [this] { CloseIfRequested(); });
    connect(board_, &TBoard::PortUnplugged, this, [this](const QString& path) { RunHandler([&] { PortUnplugged(path); }); });
    // Each complete cycle goes to whoever listens to the window (graph,
    // recording); each value reaches the status page as its reply comes in.
    connect(board_, &TBoard::StatusReadingReady, this, &TFormEval953Main::StatusReadingReady);

    BuildMenu();

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("Client"));
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    PageControl = new QTabWidget(client);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setGeometry(8, 8, 521, 257);
    PageControl->tabBar()->setAttribute(Qt::WA_Hover);  // a tab lights up under the pointer
    PageControl->setUsesScrollButtons(false);
    auto* tabStyle = new TCompactTabStyle(QApplication::style()->name());
    tabStyle->setParent(PageControl);
    PageControl->tabBar()->setStyle(tabStyle);
    BuildPages();
    InstallPageKeys(PageControl);

    // Only page changes made by the user run the handler; FormCreate's does not.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int) {
        if (!programPageChange_)
            RunHandler([this] { PageControlChange(); });
    });

    ItemInterfaceClose->setEnabled(false);
    // The other pages' buttons start with those pages (StartOtherPages).
    for (QPushButton* button : {RegisterPage(RegisterGroup::DrvCtrl).GetButton(),
                                RegisterPage(RegisterGroup::DrvCtrl).SetButton()})
        button->setEnabled(false);
    // The layout stores Step/Dir as the active page; FormCreate shows DRVCTRL first.
    programPageChange_ = true;
    PageControl->setCurrentIndex(PageControl->count() - 1);
    programPageChange_ = false;

    FormCreate();

    adjustSize();
    setFixedSize(sizeHint());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFormEval953Main::BuildPages()
{
    BuildFirstPage();
    // In the program the other pages wait for the first drawing; a handler
    // that reaches one before builds them at once (EnsurePages).
    if (startUp_ == TStartUp::Now)
        EnsurePages();
    else
        AfterFirstPaint(*this, [this] { RunHandler([this] { EnsurePages(); }); });
}

void TFormEval953Main::AddPage(QWidget* page, const QString& caption, int index)
{
    QWidget* standIn = PageControl->widget(index);
    if (!standIn) {
        PageControl->insertTab(index, page, caption);
        return;
    }
    // Behind the page shown: the current page stays, and no change is told.
    PageControl->removeTab(index);
    PageControl->insertTab(index, page, caption);
    delete standIn;
}

void TFormEval953Main::AddRegisterPage(RegisterGroup group, int index)
{
    auto* page = new TRegisterPage(group, fields_, *board_, *actions_, PageControl);
    AddPage(page, QString::fromLatin1(TabCaption(group)), index);
    registerPages_[static_cast<std::size_t>(group)] = page;
}

void TFormEval953Main::BuildFirstPage()
{
    AddRegisterPage(RegisterGroup::DrvCtrl, 0);
    ImgLowHeat = new TLogoImage(&RegisterPage(RegisterGroup::DrvCtrl));
    ImgLowHeat->setObjectName(QStringLiteral("ImgLowHeat"));
    ImgLowHeat->setGeometry(232, 120, 49, 65);
    ImgLowHeat->setCursor(Qt::PointingHandCursor);
    ImgLowHeat->setToolTip(QString::fromLatin1(AppConfig::kFeatureWebAddress));
    ImgLowHeat->setAccessibleName(QStringLiteral("Current reduction feature web page"));
    ImgLowHeat->installEventFilter(this);
    RegisterPage(RegisterGroup::DrvCtrl).SetTabOrder();
    // The other tabs show from the start, each on an empty stand-in.
    QStringList captions;
    for (std::size_t i = 1; i < kRegisterGroups.size(); ++i)
        captions << QString::fromLatin1(TabCaption(kRegisterGroups[i]));
    captions << QStringLiteral("DRVSTATUS") << QStringLiteral("Graph") << QStringLiteral("Step/Dir");
    for (const QString& caption : captions)
        PageControl->addTab(new QWidget(PageControl), caption);
}

void TFormEval953Main::BuildOtherPages()
{
    int index = 1;
    for (std::size_t i = 1; i < kRegisterGroups.size(); ++i)
        AddRegisterPage(kRegisterGroups[i], index++);
    currentGroup_ = new TCurrentGroup(*board_, &RegisterPage(RegisterGroup::LwsConf));
    RegisterPage(RegisterGroup::LwsConf).SetTabOrder({currentGroup_->RSenseEdit()});
    for (RegisterGroup group : {RegisterGroup::ChopConf, RegisterGroup::AmpTrim, RegisterGroup::DrvConf})
        RegisterPage(group).SetTabOrder();

    statusPage_ = new TStatusPage(*board_, PageControl);
    AddPage(statusPage_, QStringLiteral("DRVSTATUS"), index++);
    graphPage_ = new TGraphPage(*board_, *actions_, PageControl);
    AddPage(graphPage_, QStringLiteral("Graph"), index++);
    connect(this, &TFormEval953Main::StatusReadingReady, graphPage_,
            [this](const StatusReading& reading) { graphPage_->AppendGraphSample(reading.LoadWatch(), reading.AmpTrim()); });
    BuildRecording();
    stepDirPage_ = new TStepDirPage(*board_, *actions_, PageControl);
    AddPage(stepDirPage_, QStringLiteral("Step/Dir"), index++);

    // The calculators follow what the register pages exchanged.
    connect(&RegisterPage(RegisterGroup::DrvCtrl), &TRegisterPage::Exchanged, this,
            [this] { stepDirPage_->Speed().CbMotorFullStepsChange(); });
    for (RegisterGroup group : {RegisterGroup::LwsConf, RegisterGroup::DrvConf})
        connect(&RegisterPage(group), &TRegisterPage::Exchanged, this, [this] { currentGroup_->EditRSenseChange(); });
}

void TFormEval953Main::EnsurePages()
{
    if (otherPagesBuilt_)
        return;
    otherPagesBuilt_ = true;
    BuildOtherPages();
    if (formCreated_)
        StartOtherPages();
}

// Once both the start has run and the pages are built, whichever comes last:
// buttons as the connection allows, R sense and the graph at their start values.
void TFormEval953Main::StartOtherPages()
{
    SetBoardControlsEnabled(ItemInterfaceClose->isEnabled());
    currentGroup_->RSenseEdit()->SetValue(0.33);
    graphPage_->FormCreate();
}

TFormEval953Main& TFormEval953Main::Pages() const
{
    // Building pages changes no state a caller holding a const window sees.
    auto& self = const_cast<TFormEval953Main&>(*this);
    self.EnsurePages();
    return self;
}

TRegisterPage& TFormEval953Main::RegisterPage(RegisterGroup group) const
{
    if (group != RegisterGroup::DrvCtrl)
        Pages();
    return *registerPages_[static_cast<std::size_t>(group)];
}

TFormEval953Main::~TFormEval953Main()
{
    // The port closes before the controls its replies reach go away.
    if (board_)
        board_->Comm().Close();
}

void TFormEval953Main::BuildMenu()
{
    QMenuBar* bar = menuBar();
    QMenu* menuFile = bar->addMenu(QStringLiteral("File"));
    menuFile->setObjectName(QStringLiteral("MenuFile"));
    menuFile->addAction(QStringLiteral("Load..."), this, [this] { RunAtTopLevel(&TFormEval953Main::ItemFileLoadClick); })
        ->setObjectName(QStringLiteral("ItemFileLoad"));
    menuFile->addAction(QStringLiteral("Save..."), this, [this] { RunAtTopLevel(&TFormEval953Main::ItemFileSaveClick); })
        ->setObjectName(QStringLiteral("ItemFileSave"));
    menuFile->addSeparator()->setObjectName(QStringLiteral("N2"));
    menuFile->addAction(QStringLiteral("Export..."), this, [this] { RunAtTopLevel(&TFormEval953Main::ItemFileExportClick); })
        ->setObjectName(QStringLiteral("ItemFileExport"));
    ItemFileRecord = menuFile->addAction(QStringLiteral("Record status..."), this, [this] { RunAtTopLevel(&TFormEval953Main::ItemFileRecordClick); });
    ItemFileRecord->setObjectName(QStringLiteral("ItemFileRecord"));
    ItemFileRecord->setCheckable(true);
    menuFile->addSeparator()->setObjectName(QStringLiteral("N1"));
    menuFile->addAction(QStringLiteral("Exit"), this, [this] { RunHandler([this] { ItemFileExitClick(); }); })
        ->setObjectName(QStringLiteral("ItemFileExit"));

    QMenu* menuInterface = bar->addMenu(QStringLiteral("Interface"));
    menuInterface->setObjectName(QStringLiteral("MenuInterface"));
    ItemInterfaceOpen = menuInterface->addMenu(QStringLiteral("Open"));
    ItemInterfaceOpen->setObjectName(QStringLiteral("ItemInterfaceOpen"));
    // A sweep stops its motor first: nothing can be sent once the port is closed.
    ItemInterfaceClose = menuInterface->addAction(QStringLiteral("Close"), this, [this] {
        RunHandler([this] { StopSweepThen([this] { RunHandler([this] { BtnCloseClick(); }); }); });
    });
    ItemInterfaceClose->setObjectName(QStringLiteral("ItemInterfaceClose"));
    PortItems = new QActionGroup(this);
    PortItems->setExclusive(true);
    BuildToolsMenu();
}

void TFormEval953Main::FormCreate()
{
    HelpFacility::SetHelpAddress(QUrl(QString::fromLatin1(AppConfig::kHelpAddress)));
    // Numbers are converted with "." whatever the user's locale; dates keep it.
    QLocale::setDefault(QLocale::c());
    CheckedMenuItem = nullptr;
    if (otherPagesBuilt_)
        StartOtherPages();
    programPageChange_ = true;
    PageControl->setCurrentWidget(&RegisterPage(RegisterGroup::DrvCtrl));
    programPageChange_ = false;
    // Interface > Open lists the ports again whenever it opens, so nobody
    // sees the list before it is made.
    if (startUp_ == TStartUp::Now)
        DiscoverPorts();
    else
        AfterFirstPaint(*this, [this] { RunHandler([this] { DiscoverPorts(); }); });
    formCreated_ = true;
}

void TFormEval953Main::FormClose()
{
    EnsurePages();  // closed before its first drawing: closed as any other
    if (sweepWindow_)
        sweepWindow_->close();  // a sweep stops its motor first
    if (frameWindow_)
        frameWindow_->close();
    StopStatusRecording();
    graphPage_->FormClose();
}

void TFormEval953Main::ItemFileExitClick()
{
    close();
}

void TFormEval953Main::CloseFromOutside()
{
    // Each dialog's loop returns once the handler that opened it is reached.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (dialog && dialog->isVisible() && dialog->isModal())
            dialog->done(QDialog::Rejected);
    }
    close();
}

void TFormEval953Main::ImgLowHeatClick()
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(AppConfig::kFeatureWebAddress)));
}

const TFileDialog& TFormEval953Main::FileDialog(Dialog which) const
{
    switch (which) {
    case Dialog::Load: return OpenDialog;
    case Dialog::Save: return SaveDialog;
    case Dialog::Export: return ExportDialog;
    case Dialog::Record: break;
    }
    return RecordDialog;
}

std::array<QPushButton*, 17> TFormEval953Main::BoardControls() const
{
    const auto get = [this](RegisterGroup group) { return RegisterPage(group).GetButton(); };
    const auto set = [this](RegisterGroup group) { return RegisterPage(group).SetButton(); };
    const TStepDirPage& s = *stepDirPage_;
    return {get(RegisterGroup::DrvCtrl), set(RegisterGroup::DrvCtrl), get(RegisterGroup::ChopConf),
            set(RegisterGroup::ChopConf), get(RegisterGroup::AmpTrim), set(RegisterGroup::AmpTrim),
            get(RegisterGroup::LwsConf), set(RegisterGroup::LwsConf), get(RegisterGroup::DrvConf),
            set(RegisterGroup::DrvConf), s.RunButton(), s.StopButton(), s.MoveAbsButton(), s.MoveRelButton(),
            statusPage_->ResetButton(), s.EnableButton(), s.DisableButton()};
}

void TFormEval953Main::SetBoardControlsEnabled(bool enabled)
{
    for (QPushButton* button : BoardControls())
        button->setEnabled(enabled);
    itemToolsSweep_->setEnabled(enabled);
    if (sweepWindow_)
        sweepWindow_->SetConnected(enabled);
    if (frameWindow_)
        frameWindow_->SetConnected(enabled);
}

bool TFormEval953Main::event(QEvent* event)
{
    if (event->type() == static_cast<QEvent::Type>(WM_STATUS_POLL)) {
        RunHandler([this] { Actions().Run([this] { WMStatusPoll(); }, TBoardActions::Origin::Program); });
        return true;
    }
    return QMainWindow::event(event);
}

void TFormEval953Main::closeEvent(QCloseEvent* event)
{
    // The motor is still stopped on the way out, but a module that does not
    // answer holds no wait up for longer than this.
    board_->LeaveWithin(kLeaveWithinMs);
    // Closing inside a wait would take the window away from under the
    // handler that waits: end the wait now, as Interface > Close does, and
    // close once that handler has returned, a moment later.
    if (Actions().Running() || board_->Busy()) {
        event->ignore();
        closeRequested_ = true;
        board_->CancelWait();
        return;
    }
    if (!formClosed_) {
        formClosed_ = true;
        Actions().Clear();
        FormClose();
    }
    QMainWindow::closeEvent(event);
}

void TFormEval953Main::CloseIfRequested()
{
    if (!closeRequested_ || Actions().Running() || board_->Busy())
        return;
    closeRequested_ = false;
    close();
}

bool TFormEval953Main::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ImgLowHeat && event->type() == QEvent::MouseButtonRelease) {
        ImgLowHeatClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
