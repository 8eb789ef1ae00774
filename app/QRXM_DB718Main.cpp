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
#include "app/ProgramIcon.h"
#include "app/Logo.h"
#include "app/graph/GraphPainter.h"
#include "board/Board.h"
#include "app/BoardActions.h"
#include "link/serial/async32.h"
#include "app/status/StatusPoll.h"
#include "app/sweep/SweepWindow.h"
#include "toolkit/PageKeys.h"
#include "app/frames/FrameWindow.h"
#include "toolkit/Application.h"
#include "toolkit/FirstPaint.h"
#include "toolkit/CompactTabStyle.h"
#include "toolkit/Fonts.h"
#include "toolkit/HelpFacility.h"
#include "toolkit/TPaintBox.h"
#include "toolkit/TRotatedLabel.h"
#include "toolkit/TSpinEdit.h"

namespace {

constexpr int kClientWidth = 538;
constexpr int kClientHeight = 294;
// What the waits may take once the window closes; a module that answers
// does so within a few milliseconds.
constexpr int kLeaveWithinMs = 60;

QWidget* AddPage(QTabWidget* pages, const char* objectName, const char* caption)
{
    auto* page = new QWidget(pages);
    page->setObjectName(QString::fromLatin1(objectName));
    page->setAutoFillBackground(true);
    pages->addTab(page, QString::fromLatin1(caption));
    return page;
}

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
    // Each value reaches the page as its reply comes in; each complete
    // cycle goes to whoever listens to the window (graph, recording).
    connect(board_, &TBoard::StatusValueRead, this, &TFormEval953Main::ShowStatus);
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
    for (std::size_t i = 0; i < kRegisterGroups.size(); ++i)
        registerTabs_[i] = AddPage(PageControl, TabName(kRegisterGroups[i]), TabCaption(kRegisterGroups[i]));
    TabDrvStatus = AddPage(PageControl, "TabDrvStatus", "DRVSTATUS");
    TabGraph = AddPage(PageControl, "TabGraph", "Graph");
    TabStepDir = AddPage(PageControl, "TabStepDir", "Step/Dir");

    ImgLowHeat = new TLogoImage(RegisterPage(RegisterGroup::DrvCtrl));
    ImgLowHeat->setObjectName(QStringLiteral("ImgLowHeat"));
    ImgLowHeat->setGeometry(232, 120, 49, 65);
    ImgLowHeat->setCursor(Qt::PointingHandCursor);
    ImgLowHeat->setToolTip(QString::fromLatin1(AppConfig::kFeatureWebAddress));
    ImgLowHeat->setAccessibleName(QStringLiteral("Current reduction feature web page"));
    ImgLowHeat->installEventFilter(this);

    BuildRegisterPages();
    BuildCurrentGroup();
    BuildStatusPage();
    BuildGraphPage();
    BuildStepDirPage();
    BuildSpeedGroup();
    SetRegisterTabOrder();
    InstallPageKeys(PageControl);

    // Only page changes made by the user run the handler; FormCreate's does not.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int) {
        if (!programPageChange_)
            RunHandler([this] { PageControlChange(); });
    });

    SetBoardControlsEnabled(false);
    ItemInterfaceClose->setEnabled(false);
    // The layout stores Step/Dir as the active page; FormCreate shows DRVCTRL first.
    programPageChange_ = true;
    PageControl->setCurrentWidget(TabStepDir);
    programPageChange_ = false;

    FormCreate();

    adjustSize();
    setFixedSize(sizeHint());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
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
    MenuFile = bar->addMenu(QStringLiteral("File"));
    MenuFile->setObjectName(QStringLiteral("MenuFile"));
    ItemFileLoad = MenuFile->addAction(QStringLiteral("Load..."), this, [this] { RunAtTopLevel(&TFormEval953Main::ItemFileLoadClick); });
    ItemFileLoad->setObjectName(QStringLiteral("ItemFileLoad"));
    ItemFileSave = MenuFile->addAction(QStringLiteral("Save..."), this, [this] { RunAtTopLevel(&TFormEval953Main::ItemFileSaveClick); });
    ItemFileSave->setObjectName(QStringLiteral("ItemFileSave"));
    MenuFile->addSeparator()->setObjectName(QStringLiteral("N2"));
    ItemFileExport = MenuFile->addAction(QStringLiteral("Export..."), this, [this] { RunAtTopLevel(&TFormEval953Main::ItemFileExportClick); });
    ItemFileExport->setObjectName(QStringLiteral("ItemFileExport"));
    ItemFileRecord = MenuFile->addAction(QStringLiteral("Record status..."), this, [this] { RunAtTopLevel(&TFormEval953Main::ItemFileRecordClick); });
    ItemFileRecord->setObjectName(QStringLiteral("ItemFileRecord"));
    ItemFileRecord->setCheckable(true);
    MenuFile->addSeparator()->setObjectName(QStringLiteral("N1"));
    ItemFileExit = MenuFile->addAction(QStringLiteral("Exit"), this, [this] { RunHandler([this] { ItemFileExitClick(); }); });
    ItemFileExit->setObjectName(QStringLiteral("ItemFileExit"));

    MenuInterface = bar->addMenu(QStringLiteral("Interface"));
    MenuInterface->setObjectName(QStringLiteral("MenuInterface"));
    ItemInterfaceOpen = MenuInterface->addMenu(QStringLiteral("Open"));
    ItemInterfaceOpen->setObjectName(QStringLiteral("ItemInterfaceOpen"));
    // A sweep stops its motor first: nothing can be sent once the port is closed.
    ItemInterfaceClose = MenuInterface->addAction(QStringLiteral("Close"), this, [this] {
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
    EditRSense->SetValue(0.33);
    programPageChange_ = true;
    PageControl->setCurrentWidget(RegisterPage(RegisterGroup::DrvCtrl));
    programPageChange_ = false;
    LblLWLine->SetFontColor(QColor(0, 77, 185));
    PBGraph->SetOpaque(true);
    Bitmap = std::make_unique<QImage>(NewGraphBitmap(PBGraph->size(), PBGraph->devicePixelRatioF()));
    // Interface > Open lists the ports again whenever it opens, so nobody
    // sees the list before it is made.
    if (startUp_ == TStartUp::Now)
        DiscoverPorts();
    else
        AfterFirstPaint(*this, [this] { RunHandler([this] { DiscoverPorts(); }); });
}

void TFormEval953Main::FormClose()
{
    if (sweepWindow_)
        sweepWindow_->close();  // a sweep stops its motor first
    if (frameWindow_)
        frameWindow_->close();
    StopStatusRecording();
    Bitmap.reset();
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
    case Dialog::Record: return RecordDialog;
    case Dialog::GraphPicture: break;
    }
    return GraphPictureDialog;
}

std::array<QPushButton*, 17> TFormEval953Main::BoardControls() const
{
    return {BtnDrvCtrlGet,  BtnDrvCtrlSet,     BtnChopConfGet,    BtnChopConfSet,    BtnAmpTrimGet,
            BtnAmpTrimSet,  BtnLWSConfGet,     BtnLWSConfSet,     BtnDrvConfGet,     BtnDrvConfSet,
            BtnStepDirRun,  BtnStepDirStop,    BtnStepDirMoveAbs, BtnStepDirMoveRel, BtnDrvStatusReset,
            BtnStepDirEnable, BtnStepDirDisable};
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
