/*
 * Builds, places and runs the program's modal message dialog. BuildMessageForm measures the
 * dialog's font, fills the process-wide button-width cache, hands those figures to
 * LayoutMessageForm, and then creates the icon label, the message label and one push button per
 * placed kind at the computed rectangles. Each of those children is filtered for Ctrl+C.
 * ShowPlaced then moves the dialog to the requested or centred position, and either passes it to
 * the test hook or runs it with exec, returning the closing button's answer. The hook and the
 * clipboard writer are process-wide globals that tests replace.
 */
#include "app/msgbox/QRXLMsgBox.h"
#include "toolkit/Application.h"

#include "toolkit/HelpFacility.h"
#include "base/Messages.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <memory>
#include <stdexcept>

namespace {

// Shared by every dialog. FillButtonWidths only fills zero entries, so each kind's width is
// measured with the font of the first dialog that requested it and is then kept.
TButtonWidths g_buttonWidths{};  // measured once per process and kind, never cleared
// Empty by default, which makes ShowPlaced run the dialog with exec; tests install a hook through
// SetMessageFormHook.
TMessageFormHook g_hook;
// Empty by default, which makes copyToClipboard use WriteClipboard on the real clipboard.
TClipboardWriter g_clipboardWriter;

// Paints with the very flags the text was measured with, so a label of the
// measured size never clips or re-wraps its text.
class TMessageLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Uses the flags from MessageTextFlags for the label's own direction, the same flags
        // MeasureMessageText used, instead of QLabel's own wrapping.
        style()->drawItemText(&painter, contentsRect(), MessageTextFlags(layoutDirection()), palette(), isEnabled(),
                              text(), foregroundRole());
    }
};

QSize ScreenSize()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->size();
    // Fallback size when there is no primary screen, so the layout still gets nonzero screen
    // figures.
    return QSize(1024, 768);
}

// A hidden window has no frame yet; the frame of a window already shown is
// the best guess for the dialog's, and keeps its centring honest.
QSize FrameExtraEstimate()
{
    // The first visible top-level window that is not a message dialog lends its frame size: the
    // frame geometry minus the client geometry is the border and title bar.
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->isWindow() && !qobject_cast<const TMessageForm*>(w))
            return w->frameGeometry().size() - w->geometry().size();
    }
    // With no such window, the dialog is centred as if it had no frame.
    return QSize(0, 0);
}

// Prefers a visible QMainWindow, then the active window; `except` keeps the dialog being placed
// from becoming its own centre.
QWidget* MainWindowOf(const QWidget* except)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != except && w->isVisible() && qobject_cast<QMainWindow*>(w))
            return w;
    }
    QWidget* active = QApplication::activeWindow();
    if (active && active != except && active->isVisible())
        return active;
    return nullptr;
}

QStyle::StandardPixmap KindIcon(TMessageKind kind)
{
    switch (kind) {
    case TMessageKind::Warning: return QStyle::SP_MessageBoxWarning;
    case TMessageKind::Error: return QStyle::SP_MessageBoxCritical;
    case TMessageKind::Information: return QStyle::SP_MessageBoxInformation;
    case TMessageKind::Confirmation:
    case TMessageKind::Custom: break;
    }
    // Confirmation and Custom both fall through to the question icon.
    return QStyle::SP_MessageBoxQuestion;
}

bool WriteClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    // The platform only warns when it cannot take the selection; reading our
    // own text back is how a refused clipboard shows.
    return clipboard->text() == text;
}

} // namespace

TMessageForm::TMessageForm(QWidget* owner)
    : QDialog(owner)
{
    // QApplication::font falls back to the default font when the platform
    // names no message font.
    setFont(QApplication::font("QMessageBox"));
}

// Matches by object name, which BuildMessageForm sets from MessageButtonName, so a kind that was
// not requested gives nullptr.
QPushButton* TMessageForm::Button(TMessageButton b) const
{
    for (QPushButton* button : pushButtons_)
        if (button->objectName() == MessageButtonName(b))
            return button;
    return nullptr;
}

QString TMessageForm::CopyText() const
{
    QStringList captions;
    for (const QPushButton* button : pushButtons_)
        captions << button->text();
    // Captions come from the buttons in creation order; a form whose Message was never set
    // contributes an empty text.
    return MessageFormCopyText(windowTitle(), Message ? Message->text() : QString(), captions);
}

// Replaces QDialog's plain Rejected close. Clicking the cancel button runs its clicked handler,
// which calls done with that kind's answer.
void TMessageForm::reject()
{
    if (cancelButton_)
        cancelButton_->click();
}

// watchKeys installs this filter on each child, so Ctrl+C is caught even while a button or label
// has focus.
bool TMessageForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TMessageForm::keyPressEvent(QKeyEvent* event)
{
    if (!handleKey(event))
        QDialog::keyPressEvent(event);
}

// The visibility check keeps a close event that arrives after done has hidden the dialog from
// overwriting the answer already set.
void TMessageForm::closeEvent(QCloseEvent* event)
{
    // The close box answers as Cancel does, whichever buttons there are.
    if (isVisible())
        done(MessageButtonAnswer(TMessageButton::Cancel));
    event->accept();
}

void TMessageForm::showEvent(QShowEvent* event)
{
    // The base show runs first; focus then goes to the default button so that it has the keyboard
    // focus as the dialog appears.
    QDialog::showEvent(event);
    if (defaultButton_)
        defaultButton_->setFocus(Qt::OtherFocusReason);
}

bool TMessageForm::handleKey(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Only plain Ctrl+C counts, with the keypad flag ignored; Ctrl+Shift+C and other combinations
    // return false and take the normal path.
    if (event->key() != Qt::Key_C || mods != Qt::ControlModifier)
        return false;
    // A refused clipboard is shown like any failure of a handler; the dialog stays.
    RunHandler([this] { copyToClipboard(); });
    // The key is consumed even when the copy failed, so it never reaches the focused child.
    return true;
}

void TMessageForm::copyToClipboard()
{
    QApplication::beep();
    const QString text = CopyText();
    // An installed writer replaces the real clipboard entirely; a false result from either one
    // becomes the exception that RunHandler reports.
    const bool ok = g_clipboardWriter ? g_clipboardWriter(text) : WriteClipboard(text);
    if (!ok)
        throw std::runtime_error("Cannot open clipboard");
}

void TMessageForm::watchKeys(QWidget* child)
{
    child->installEventFilter(this);
}

QString MessageFormCopyText(const QString& caption, const QString& text, const QStringList& buttonCaptions)
{
    const QString rule(27, u'-');
    const QLatin1String eol("\r\n");
    QString buttons;
    for (const QString& c : buttonCaptions)
        buttons += StripAccelerators(c) + QLatin1String("   ");
    // For caption "Error", text "Failed" and button "&OK", the lines are: 27 hyphens, "Error",
    // hyphens, "Failed", hyphens, "OK   " (with its trailing spaces), hyphens, each ended by CR
    // LF.
    return rule + eol + caption + eol + rule + eol + text + eol + rule + eol + buttons + eol + rule + eol;
}

TMessageForm* BuildMessageForm(const QString& text, TMessageKind kind, TMessageButtons buttons)
{
    // The unique_ptr owns the form until it is fully built; children created with f as parent
    // belong to it. The final release hands ownership to the caller.
    auto form = std::make_unique<TMessageForm>();
    TMessageForm* f = form.get();
    f->kind_ = kind;
    f->buttons_ = buttons;
    const Qt::LayoutDirection direction = QGuiApplication::layoutDirection();
    f->setLayoutDirection(direction);
    f->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                      | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    // Metrics come from the message font set in the constructor, the same font the label and
    // buttons paint with.
    const QFontMetrics fm = f->fontMetrics();
    const QSize average = MeasureAverageChar(fm);
    const QSize screen = ScreenSize();
    FillButtonWidths(g_buttonWidths, buttons, fm);

    TMessageLayoutInput in;
    in.charWidth = average.width();
    in.lineHeight = average.height();
    in.screenWidth = screen.width();
    in.screenHeight = screen.height();
    in.buttonWidths = g_buttonWidths;
    in.textSize = MeasureMessageText(fm, text, screen.width(), direction);
    in.hasIcon = MessageKindHasIcon(kind);
    in.buttons = buttons;
    // This window has never been shown, so its frame is estimated from another window.
    in.frameExtra = FrameExtraEstimate();
    in.rightToLeft = direction == Qt::RightToLeft;
    const TMessageLayout l = LayoutMessageForm(in);

    // setFixedSize takes the client size, but move places the frame's top left, which is why the
    // layout needs the frame estimate to centre the dialog.
    f->setFixedSize(l.client);
    f->move(l.windowPos);
    f->setWindowTitle(MessageKindCaption(kind));

    if (l.image) {
        auto* image = new QLabel(f);
        image->setObjectName(QStringLiteral("Image"));
        image->setGeometry(*l.image);
        const QIcon icon = f->style()->standardIcon(KindIcon(kind), nullptr, f);
        image->setPixmap(icon.pixmap(QSize(32, 32), f->devicePixelRatioF()));
        f->watchKeys(image);
    }

    auto* message = new TMessageLabel(f);
    message->setObjectName(QStringLiteral("Message"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setText(text);
    message->setLayoutDirection(direction);
    message->setGeometry(l.message);
    f->Message = message;
    f->watchKeys(message);

    for (const TMessageButtonPlace& place : l.buttonPlaces) {
        auto* button = new QPushButton(MessageButtonCaption(place.kind), f);
        button->setObjectName(MessageButtonName(place.kind));
        button->setGeometry(place.rect);
        // These comparisons hold only when the layout chose this kind; an empty optional never
        // matches, so the pointer stays null.
        if (l.defaultButton == place.kind) {
            button->setDefault(true);
            f->defaultButton_ = button;
        }
        if (l.cancelButton == place.kind)
            f->cancelButton_ = button;
        const TMessageButton kindOfButton = place.kind;
        // The kind is copied into the lambda. Help first shows the help context; a kind whose
        // answer is 0 then leaves the dialog open, and any other answer closes it with that code.
        QObject::connect(button, &QPushButton::clicked, f, [f, kindOfButton] {
            if (kindOfButton == TMessageButton::Help)
                HelpFacility::ShowHelpContext(f->HelpContext, f->HelpFile);
            const int answer = MessageButtonAnswer(kindOfButton);
            if (answer != 0)
                f->done(answer);
        });
        f->pushButtons_.push_back(button);
        f->watchKeys(button);
    }
    return form.release();
}

namespace {

// X and Y each override one coordinate of the screen-centred position; only when both are negative
// is the dialog recentred on `over` or the main window. Example: a 300x100 client with a 10x30
// frame, over a frame at (100,50) of size 800x600, lands at (100+(800-310)/2, 50+(600-130)/2) =
// (345, 285).
int ShowPlaced(TMessageForm& form, const QWidget* over, int X, int Y, QPointer<TMessageForm>* shown)
{
    QPoint pos = form.pos();
    if (X >= 0)
        pos.setX(X);
    if (Y >= 0)
        pos.setY(Y);
    if (X < 0 && Y < 0) {
        if (const QWidget* centre = over ? over : MainWindowOf(&form)) {
            const QRect frame = centre->frameGeometry();
            const QSize own = form.size() + FrameExtraEstimate();
            pos = QPoint(frame.left() + (frame.width() - own.width()) / 2,
                         frame.top() + (frame.height() - own.height()) / 2);
        }
    }
    form.move(pos);
    // Set before the dialog runs, so the owner can reach it while it is modal; QPointer clears
    // itself once the form is destroyed.
    if (shown)
        *shown = &form;

    const TMessageFormHook hook = g_hook;  // the hook may replace itself
    if (hook)
        return hook(form);
    // The TOpenBox object stays alive for exactly the length of the modal run.
    const TOpenBox open;
    return form.exec();
}

} // namespace

int ShowMessageFormAt(const QString& text, TMessageKind kind, TMessageButtons buttons, int helpContext, int X,
                      int Y, const QString& helpFile)
{
    // The unique_ptr destroys the dialog once this returns, whether after exec or the hook, or
    // when something throws.
    const std::unique_ptr<TMessageForm> form(BuildMessageForm(text, kind, buttons));
    form->HelpContext = helpContext;
    form->HelpFile = helpFile;
    return ShowPlaced(*form, nullptr, X, Y, nullptr);
}

int ShowMessageFormOver(const QWidget* over, const QString& text, TMessageKind kind, TMessageButtons buttons,
                        int helpContext, QPointer<TMessageForm>* shown)
{
    const std::unique_ptr<TMessageForm> form(BuildMessageForm(text, kind, buttons));
    form->HelpContext = helpContext;
    // A hidden `over` is dropped, which makes ShowPlaced centre on the main window instead.
    return ShowPlaced(*form, over && over->isVisible() ? over : nullptr, -1, -1, shown);
}

int ShowMessageForm(const QString& text, TMessageKind kind, TMessageButtons buttons, int helpContext)
{
    return ShowMessageFormAt(text, kind, buttons, helpContext, -1, -1, QString());
}

void ShowFileWriteError(const QString& refusal)
{
    // An empty refusal selects the stock kFileWriteError text; the answer is discarded.
    ShowMessageForm(refusal.isEmpty() ? QString::fromLatin1(kFileWriteError) : refusal, TMessageKind::Error,
                    TMessageButtons(TMessageButton::OK), 0);
}

const TButtonWidths& MessageButtonWidthCache()
{
    return g_buttonWidths;
}

TMessageFormHook SetMessageFormHook(TMessageFormHook hook)
{
    TMessageFormHook previous = std::move(g_hook);
    g_hook = std::move(hook);
    return previous;
}

void SetMessageFormClipboardWriter(TClipboardWriter writer)
{
    g_clipboardWriter = std::move(writer);
}

TMessageFormRecorder::TMessageFormRecorder(int answer)
{
    // The hook captures this and returns the fixed answer without running the dialog; the
    // destructor reinstates the hook that was set before, so recorders can nest.
    previous_ = SetMessageFormHook([this, answer](TMessageForm& form) {
        messages_.push_back(
            {form.Message->text(), form.Kind(), form.Buttons(), form.windowTitle(), form.HelpContext});
        return answer;
    });
}

TMessageFormRecorder::~TMessageFormRecorder()
{
    SetMessageFormHook(std::move(previous_));
}
