/*
 * Builds the window that lists exchanges with the module and sends single commands by hand. While
 * the window listens, the board's FrameTrace callback appends each exchange to a TFrameModel;
 * showing, hiding, pausing and destruction switch that callback on or off. The filter controls
 * feed a TFrameFilterModel, the table shows that proxy, and the count line is refreshed on each
 * Flushed and each filter change. Send clicks are queued with TBoardActions::Run, so a typed
 * command waits its turn with the other commands; Send then talks to the board and writes a
 * summary of the reply.
 */
#include "app/frames/FrameWindow.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "app/Widgets.h"
#include "app/frames/FrameModel.h"
#include "app/msgbox/QRXLMsgBox.h"
#include "board/Board.h"
#include "app/BoardActions.h"
#include "toolkit/Application.h"
#include "toolkit/TStaticText.h"
#include "base/WholeFile.h"
#include "toolkit/WindowPlacement.h"

namespace {

// Options of the CSV save dialog, passed once to its constructor.
constexpr int kFileOptions = TFileDialog::OverwritePrompt | TFileDialog::HideReadOnly | TFileDialog::PathMustExist |
                             TFileDialog::EnableSizing;
// Used both for the first size and for placing the window beside the main one.
constexpr QSize kRoomySize(1100, 560);
// The order in which both command boxes list the commands; the filter box puts "all" first, so its
// indexes are one higher than here.
const char* const kCommandNames[] = {"get", "set", "rotate", "stop", "move", "driver"};

QPushButton* Button(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(PlainCaption(caption));
    return button;
}

QLabel* BuddyLabel(QWidget* parent, const char* name, const QString& caption, QWidget* buddy)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setBuddy(buddy);
    // The buddy gets the caption as its accessible name, minus any colon; a caller that wants
    // another name must set it afterwards.
    buddy->setAccessibleName(PlainCaption(caption).remove(u':'));
    return label;
}

// Wide enough for `sample` in the widget's font, plus its frame.
void FitWidth(QWidget* w, const QString& sample)
{
    // The 16 pixels leave room for the frame around the text.
    w->setMinimumWidth(w->fontMetrics().horizontalAdvance(sample) + 16);
}

} // namespace

// The board is kept as a pointer and checked before use in Listen and Send; the actions object is
// kept by reference.
TFrameWindow::TFrameWindow(TBoard& board, TBoardActions& actions, QWidget* parent)
    : QWidget(parent, Qt::Window),
      CsvDialog(TFileDialog::Save, QStringLiteral("Save frames as CSV"),
                QStringLiteral("CSV files (*.csv)|*.csv|All files (*.*)|*.*"), QStringLiteral("csv"), kFileOptions),
      board_(&board),
      actions_(actions)
{
    setObjectName(QStringLiteral("FrameWindow"));
    setWindowTitle(QStringLiteral("Frames"));
    // The model and its proxy are children of the window and go with it.
    model_ = new TFrameModel(this);
    shown_ = new TFrameFilterModel(*model_, this);

    // ---- the list's own controls
    btnPause_ = Button(this, "BtnFramesPause", QStringLiteral("&Pause"));
    // Checkable, so that its toggled signal drives the pause handler below.
    btnPause_->setCheckable(true);
    btnClear_ = Button(this, "BtnFramesClear", QStringLiteral("C&lear"));
    cbFilterCommand_ = new QComboBox(this);
    cbFilterCommand_->setObjectName(QStringLiteral("CbFramesFilterCommand"));
    cbFilterCommand_->addItem(QStringLiteral("all"));
    for (const char* name : kCommandNames)
        cbFilterCommand_->addItem(QString::fromLatin1(name));
    auto* lblFilterCommand =
        BuddyLabel(this, "LblFramesFilterCommand", QStringLiteral("Co&mmand:"), cbFilterCommand_);
    editFilterParameter_ = new QLineEdit(this);
    editFilterParameter_->setObjectName(QStringLiteral("EditFramesFilterParameter"));
    editFilterParameter_->setPlaceholderText(QStringLiteral("all"));
    editFilterParameter_->setToolTip(QStringLiteral("A parameter's number or name (TOff, LW, ...), or the type byte"));
    // The sample is a long parameter name, so typical names fit without scrolling.
    FitWidth(editFilterParameter_, QStringLiteral("LWThreshold"));
    auto* lblFilterParameter =
        BuddyLabel(this, "LblFramesFilterParameter", QStringLiteral("P&arameter:"), editFilterParameter_);
    // Apart from the direct command's fields of the same captions.
    cbFilterCommand_->setAccessibleName(QStringLiteral("Show the command"));
    // These replace the names BuddyLabel has just set, so they must follow those calls.
    editFilterParameter_->setAccessibleName(QStringLiteral("Show the parameter"));
    checkHidePolls_ = new QCheckBox(QStringLiteral("&Hide status polls"), this);
    checkHidePolls_->setObjectName(QStringLiteral("CheckFramesHidePolls"));
    checkHidePolls_->setAccessibleName(QStringLiteral("Hide status polls"));
    btnCopy_ = Button(this, "BtnFramesCopy", QStringLiteral("C&opy"));
    btnSaveCsv_ = Button(this, "BtnFramesSaveCsv", QStringLiteral("Save CS&V..."));

    // Buttons and filter on two rows, so that the window fits a small
    // screen at a scale of 2.
    auto* listBar = new QHBoxLayout;
    listBar->addWidget(btnPause_);
    listBar->addWidget(btnClear_);
    listBar->addStretch(1);
    listBar->addWidget(btnCopy_);
    listBar->addWidget(btnSaveCsv_);
    auto* filterBar = new QHBoxLayout;
    filterBar->addWidget(lblFilterCommand);
    filterBar->addWidget(cbFilterCommand_);
    filterBar->addSpacing(8);
    filterBar->addWidget(lblFilterParameter);
    filterBar->addWidget(editFilterParameter_);
    filterBar->addSpacing(8);
    filterBar->addWidget(checkHidePolls_);
    filterBar->addStretch(1);

    // ---- the list
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("TableFrames"));
    table_->setAccessibleName(QStringLiteral("Exchanges with the module"));
    table_->setModel(shown_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    // Fixed heights and widths: nothing measures a hundred thousand rows.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One fixed height for every row: the taller of the table's font and the bytes font, plus 4
    // pixels.
    const QFontMetrics bytesMetrics(model_->BytesFont());
    table_->verticalHeader()->setDefaultSectionSize(std::max(table_->fontMetrics().height(), bytesMetrics.height()) +
                                                    4);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->horizontalHeader()->setStretchLastSection(true);
    const QString bytes = QStringLiteral("00 00 00 00 00 00 00 00 00");
    // Each column gets the width of the wider of its sample text and its title, plus 16; the byte
    // columns measure their sample in the fixed-width font.
    const auto widthOf = [&](TFrameColumn column, const QString& sample, bool fixedFont = false) {
        const int text = (fixedFont ? bytesMetrics : table_->fontMetrics()).horizontalAdvance(sample);
        const int title = table_->horizontalHeader()->fontMetrics().horizontalAdvance(FrameColumnTitle(column));
        table_->setColumnWidth(static_cast<int>(column), std::max(text, title) + 16);
    };
    // Each sample is the widest text its column is expected to hold, such as the most negative
    // 32-bit value or nine bytes in hex.
    widthOf(TFrameColumn::Time, QStringLiteral("99999999.9"));
    widthOf(TFrameColumn::Request, bytes, true);
    widthOf(TFrameColumn::Reply, bytes, true);
    widthOf(TFrameColumn::Command, QStringLiteral("rotate"));
    widthOf(TFrameColumn::Parameter, QStringLiteral("166 HStr/FDTime"));
    widthOf(TFrameColumn::Value, QStringLiteral("-2147483648"));
    widthOf(TFrameColumn::Hex, QStringLiteral("0xFFFFFFFF"), true);
    widthOf(TFrameColumn::Status, QStringLiteral("255"));
    widthOf(TFrameColumn::Duration, QStringLiteral("1200.0"));
    lblCount_ = new QLabel(this);
    lblCount_->setObjectName(QStringLiteral("LblFramesCount"));

    // ---- the direct command
    auto* direct = new QGroupBox(QStringLiteral(" Direct command "), this);
    direct->setObjectName(QStringLiteral("GrpFramesDirect"));
    cbCommand_ = new QComboBox(direct);
    cbCommand_->setObjectName(QStringLiteral("CbFramesCommand"));
    // Editable, so a command can also be typed; NoInsert keeps typed words out of the list.
    cbCommand_->setEditable(true);
    cbCommand_->setInsertPolicy(QComboBox::NoInsert);
    for (const char* name : kCommandNames)
        cbCommand_->addItem(QString::fromLatin1(name));
    cbCommand_->setToolTip(CommandChoice());
    auto* lblCommand = BuddyLabel(direct, "LblFramesCommand", QStringLiteral("Comma&nd:"), cbCommand_);
    editType_ = new QLineEdit(QStringLiteral("0"), direct);
    editType_->setObjectName(QStringLiteral("EditFramesType"));
    editType_->setToolTip(QStringLiteral("0 to 255; for get and set the parameter's number or name"));
    FitWidth(editType_, QStringLiteral("LWThreshold"));
    auto* lblType = BuddyLabel(direct, "LblFramesType", QStringLiteral("&Type:"), editType_);
    editValue_ = new QLineEdit(QStringLiteral("0"), direct);
    editValue_->setObjectName(QStringLiteral("EditFramesValue"));
    editValue_->setToolTip(QStringLiteral("-2147483648 to 2147483647, or 0x and up to 8 hex digits"));
    FitWidth(editValue_, QStringLiteral("-2147483648"));
    auto* lblValue = BuddyLabel(direct, "LblFramesValue", QStringLiteral("&Value:"), editValue_);
    btnSend_ = Button(direct, "BtnFramesSend", QStringLiteral("&Send"));
    staticReply_ = new TStaticText(QString(), direct);
    staticReply_->setObjectName(QStringLiteral("StaticFramesReply"));
    staticReply_->setAccessibleName(QStringLiteral("Reply"));
    // At least as wide as a long sample reply, so a typical reply is not cut off.
    staticReply_->setMinimumSize(staticReply_->fontMetrics().horizontalAdvance(
                                     QStringLiteral("set 166 HStr/FDTime: -2147483648 (0xFFFFFFFF), status 100")) + 12,
                                 staticReply_->fontMetrics().height() + 6);
    staticReply_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* lblReply = new QLabel(QStringLiteral("Reply:"), direct);
    lblReply->setObjectName(QStringLiteral("LblFramesReply"));
    auto* note = new QLabel(QStringLiteral("Sent as given, in turn with the other commands. No page field "
                                           "changes: Get on a page shows what the module holds then."),
                            direct);
    note->setObjectName(QStringLiteral("LblFramesNote"));
    note->setWordWrap(true);

    auto* directLayout = new QGridLayout(direct);
    directLayout->addWidget(lblCommand, 0, 0);
    directLayout->addWidget(cbCommand_, 0, 1);
    directLayout->addWidget(lblType, 0, 2);
    directLayout->addWidget(editType_, 0, 3);
    directLayout->addWidget(lblValue, 0, 4);
    directLayout->addWidget(editValue_, 0, 5);
    directLayout->addWidget(btnSend_, 0, 6);
    directLayout->addWidget(lblReply, 1, 0);
    directLayout->addWidget(staticReply_, 1, 1, 1, 6);
    directLayout->addWidget(note, 2, 0, 1, 7);
    // The empty column 7 takes the spare width, keeping the fields packed to the left.
    directLayout->setColumnStretch(7, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(listBar);
    layout->addLayout(filterBar);
    layout->addWidget(table_, 1);
    layout->addWidget(lblCount_);
    layout->addWidget(direct);

    // The caption and accessible name follow the state; listening resumes only if the window is
    // shown.
    connect(btnPause_, &QPushButton::toggled, this, [this](bool paused) {
        btnPause_->setText(paused ? QStringLiteral("&Resume") : QStringLiteral("&Pause"));
        btnPause_->setAccessibleName(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
        Listen(!paused && isVisible());
    });
    connect(btnClear_, &QPushButton::clicked, this, [this] { model_->Clear(); });
    // activated fires only for the user's choice, not for a change made in code.
    connect(cbFilterCommand_, &QComboBox::activated, this, [this] { FilterChanged(); });
    connect(editFilterParameter_, &QLineEdit::textChanged, this, [this] { FilterChanged(); });
    connect(checkHidePolls_, &QCheckBox::toggled, this, [this] { FilterChanged(); });
    connect(btnCopy_, &QPushButton::clicked, this, [this] { RunHandler([this] { CopyClick(); }); });
    connect(btnSaveCsv_, &QPushButton::clicked, this, [this] {
        // Saving runs through RunAtTopLevel inside the usual RunHandler wrapping.
        RunHandler([this] { actions_.RunAtTopLevel([this] { SaveCsvClick(); }); });
    });
    connect(btnSend_, &QPushButton::clicked, this, [this] { RunHandler([this] { SendClick(); }); });
    // Enter in the value field acts as a click on Send.
    connect(editValue_, &QLineEdit::returnPressed, btnSend_, &QPushButton::click);
    // The count line follows every batch the model lets in.
    connect(model_, &TFrameModel::Flushed, this, [this] { UpdateCount(); });
    // The newest row stays in view while the list is followed to its end.
    connect(shown_, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        QScrollBar* bar = table_->verticalScrollBar();
        // Sampled before the rows arrive: the view follows only when the scroll bar was already at
        // its end.
        following_ = bar->value() >= bar->maximum();
    });
    connect(shown_, &QAbstractItemModel::rowsInserted, this, [this] {
        if (following_)
            table_->scrollToBottom();
    });

    // The count and the Send button are set once before any signal arrives.
    UpdateCount();
    UpdateControls();
    resize(kRoomySize);
}

// Clearing FrameTrace keeps the board from calling a callback that captures this window after it
// is gone.
TFrameWindow::~TFrameWindow()
{
    // The board may have gone first, with the window it belongs to.
    Listen(false);
}

void TFrameWindow::PlaceBeside(const QWidget* main)
{
    PlaceWindowBeside(*this, main, kRoomySize);
}

bool TFrameWindow::Listening() const
{
    // True whenever any callback is set, not only one installed by this window.
    return board_ && board_->FrameTrace;
}

void TFrameWindow::Listen(bool on)
{
    if (!board_)
        return;
    // The board has a single callback slot: turning listening on replaces what it held, and
    // turning it off clears it.
    if (on)
        board_->FrameTrace = [this](const TFrameExchange& e) { model_->Append(e); };
    else
        board_->FrameTrace = nullptr;
}

void TFrameWindow::showEvent(QShowEvent* event)
{
    // Showing the window resumes listening unless Pause is pressed.
    Listen(!btnPause_->isChecked());
    QWidget::showEvent(event);
}

void TFrameWindow::hideEvent(QHideEvent* event)
{
    // Nobody looks: the poll pays nothing for a hidden window.
    Listen(false);
    // Exchanges still held go in now, so the list and count are complete when the window is shown
    // again.
    model_->Flush();
    QWidget::hideEvent(event);
}

void TFrameWindow::SetConnected(bool connected)
{
    // Kept for Send, which refuses to send while this is false.
    connected_ = connected;
    UpdateControls();
}

void TFrameWindow::UpdateControls()
{
    btnSend_->setEnabled(connected_);
}

void TFrameWindow::UpdateCount()
{
    // The capacity is written with the C locale, so its digits do not change with the system
    // locale.
    lblCount_->setText(QStringLiteral("%1 of %2 exchanges shown; the last %3 are kept.")
                           .arg(shown_->rowCount())
                           .arg(model_->rowCount())
                           .arg(QLocale::c().toString(qulonglong(model_->Capacity()))));
}

void TFrameWindow::FilterChanged()
{
    // A default filter; the command stays unset while "all", at index 0, is chosen.
    TFrameFilter filter;
    filter.hideStatusPolls = checkHidePolls_->isChecked();
    if (cbFilterCommand_->currentIndex() > 0)
        filter.command = ParseCommandWord(cbFilterCommand_->currentText());
    const QString parameter = editFilterParameter_->text().trimmed();
    // A word that names no parameter filters nothing; the field says so in red.
    const auto number = parameter.isEmpty() ? std::nullopt : ParseTypeWord(kCmdGetParameter, parameter);
    filter.parameter = number;
    // Red only when the field holds text that names no parameter.
    editFilterParameter_->setStyleSheet(parameter.isEmpty() || number ? QString() : QStringLiteral("color: red"));
    shown_->SetFilter(filter);
    UpdateCount();
}

void TFrameWindow::SendClick()
{
    // All three fields are parsed together; a refusal comes back as an error text instead of a
    // request.
    const TCommandParse parsed = ParseCommandText(cbCommand_->currentText(), editType_->text(), editValue_->text());
    if (!parsed.request) {
        // Refused before anything is queued.
        staticReply_->setText(parsed.error);
        return;
    }
    // Copied, because the lambda runs later, when the queued command's turn comes.
    const TCommandRequest request = *parsed.request;
    staticReply_->setText(QStringLiteral("Waiting for its turn..."));
    // The reply box keeps saying it is waiting until Send runs.
    actions_.Run([this, request] { Send(request); });
}

void TFrameWindow::Send(const TCommandRequest& c)
{
    // Checked again at the command's turn, because the port may have closed since the click.
    if (!board_ || !board_->IsOpen() || !connected_) {
        staticReply_->setText(QStringLiteral("Not sent: no port is open."));
        return;
    }
    // Built here only to feed ReplySummary along with the reply.
    const ModuleCommand request = BuildModuleCommand(kModuleAddress, c.command, c.type, kMotor, c.value);
    try {
        const ModuleReply reply = board_->Send(c.command, c.type, c.value);
        staticReply_->setText(ReplySummary(request, reply));
    } catch (...) {
        staticReply_->setText(QStringLiteral("No reply."));
        throw;
    }
}

QString TFrameWindow::SelectedText() const
{
    // The selected rows are sorted by row, so copied lines follow the list's order.
    QModelIndexList rows = table_->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    QStringList titles;
    for (int c = 0; c < kFrameColumnCount; ++c)
        titles << FrameColumnTitle(static_cast<TFrameColumn>(c));
    // A tab-separated title line comes first, then one line per selected row, with a final
    // newline.
    lines << titles.join(u'\t');
    for (const QModelIndex& row : rows)
        lines << FrameRowText(shown_->Exchange(row.row()));
    return lines.join(u'\n') + u'\n';
}

void TFrameWindow::CopyClick()
{
    // With nothing selected the clipboard is left as it was.
    if (table_->selectionModel()->selectedRows().isEmpty())
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(SelectedText());
}

QByteArray TFrameWindow::ShownCsv() const
{
    // Flushed first, so the file also has the exchanges still held; only the rows the filter shows
    // are written.
    model_->Flush();
    QByteArray csv = FrameCsvHeader();
    for (int row = 0; row < shown_->rowCount(); ++row)
        csv += FrameCsvRows(shown_->Exchange(row));
    return csv;
}

bool TFrameWindow::SaveCsv(const QString& fileName)
{
    QString refusal;
    // The whole CSV is built in memory before writing; on failure the refusal text is shown.
    const bool ok = WriteWholeFile(fileName, ShownCsv(), &refusal);
    if (!ok)
        ShowFileWriteError(refusal);
    return ok;
}

void TFrameWindow::SaveCsvClick()
{
    // Nothing is written when the dialog is cancelled.
    if (CsvDialog.Execute(this))
        SaveCsv(CsvDialog.FileName);
}
