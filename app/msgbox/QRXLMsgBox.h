#pragma once

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

#include "app/msgbox/MsgBoxLayout.h"

class QPushButton;

// The program's modal message dialog: an optional system icon, a word-wrapped
// message and a row of buttons, sized from the system's message font.
class TMessageForm : public QDialog
{
    Q_OBJECT

public:
    // An empty dialog with the system's message font.
    explicit TMessageForm(QWidget* owner = nullptr);

    QLabel* Message = nullptr;
    int HelpContext = 0;
    QString HelpFile;

    TMessageKind Kind() const { return kind_; }
    TMessageButtons Buttons() const { return buttons_; }
    QPushButton* Button(TMessageButton b) const;  // nullptr when not requested
    QPushButton* DefaultButton() const { return defaultButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }

    // What Ctrl+C puts on the clipboard.
    QString CopyText() const;

    // Esc lands here: it presses the cancel button, and does nothing without one.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend TMessageForm* BuildMessageForm(const QString&, TMessageKind, TMessageButtons);

    bool handleKey(QKeyEvent* event);
    void copyToClipboard();
    void watchKeys(QWidget* child);

    TMessageKind kind_ = TMessageKind::Custom;
    TMessageButtons buttons_;
    std::vector<QPushButton*> pushButtons_;  // creation order
    QPushButton* defaultButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

// The clipboard text of a dialog: hyphen rules around caption, text and the
// button captions ("&" removed, each followed by three spaces), CR LF lines.
QString MessageFormCopyText(const QString& caption, const QString& text, const QStringList& buttonCaptions);

// Creates and lays out the dialog, centred on the screen, not shown. The caller owns it.
TMessageForm* BuildMessageForm(const QString& text, TMessageKind kind, TMessageButtons buttons);

// Shows the dialog modally and returns the code of the button that closed it
// (2 for the close box). X or Y of 0 or more set that edge on the screen; with
// both negative the dialog is centred on the main window. The dialog is
// destroyed on every path.
int ShowMessageFormAt(const QString& text, TMessageKind kind, TMessageButtons buttons, int helpContext,
                      int X, int Y, const QString& helpFile);
int ShowMessageForm(const QString& text, TMessageKind kind, TMessageButtons buttons, int helpContext);
// As ShowMessageForm, centred on `over` (a window of the program's other
// than the main one) while it is shown; `shown` points to the dialog while
// it is open, so that its owner can call it off.
int ShowMessageFormOver(const QWidget* over, const QString& text, TMessageKind kind, TMessageButtons buttons,
                        int helpContext, QPointer<TMessageForm>* shown = nullptr);

// "File write error!": a save, an export, a picture or a recording failed;
// the refusal instead when the file was refused for a reason of its own.
void ShowFileWriteError(const QString& refusal = QString());

// The process-wide caption widths, one per button kind, 0 until first measured.
const TButtonWidths& MessageButtonWidthCache();

// Tests: when a hook is set, ShowMessageFormAt hands it the built and placed
// dialog instead of running it modally and returns the hook's answer. Returns
// the hook that was set before; an empty function restores the modal run.
using TMessageFormHook = std::function<int(TMessageForm&)>;
TMessageFormHook SetMessageFormHook(TMessageFormHook hook);

// Tests: replaces the clipboard write of Ctrl+C; the writer returns false when
// the clipboard cannot be opened. An empty function restores the real clipboard.
using TClipboardWriter = std::function<bool(const QString&)>;
void SetMessageFormClipboardWriter(TClipboardWriter writer);

// Tests: records every dialog shown while it lives and answers it with a fixed code.
struct TShownMessage
{
    QString text;
    TMessageKind kind;
    TMessageButtons buttons;
    QString caption;
    int helpContext;
};

class TMessageFormRecorder
{
public:
    explicit TMessageFormRecorder(int answer = 1);
    ~TMessageFormRecorder();
    TMessageFormRecorder(const TMessageFormRecorder&) = delete;
    TMessageFormRecorder& operator=(const TMessageFormRecorder&) = delete;

    const std::vector<TShownMessage>& Messages() const { return messages_; }

private:
    std::vector<TShownMessage> messages_;
    TMessageFormHook previous_;
};
