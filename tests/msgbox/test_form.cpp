/*
 * Builds, shows and drives the message form that BuildMessageForm and ShowMessageForm produce. It
 * checks button names, captions and answers, caption and icon per kind, default and cancel
 * buttons, Help, Ctrl+C copying, layout sizes in dialog units, the button width cache, placement,
 * and destruction on every path. Forms are either built directly and owned by a unique_ptr, or
 * shown through ShowMessageForm with SetMessageFormHook standing in for the modal run. A test that
 * sets a hook, help opener, clipboard writer or error sink clears it again before it ends.
 */
#include <gtest/gtest.h>

#include "app/msgbox/QRXLMsgBox.h"
#include "toolkit/Application.h"
#include "toolkit/HelpFacility.h"

#include <QApplication>
#include <QClipboard>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

using B = TMessageButton;
using FormPtr = std::unique_ptr<TMessageForm>;

// Takes ownership of the raw pointer BuildMessageForm returns, so the form is deleted when the
// test's pointer goes out of scope.
FormPtr build(const QString& text, TMessageKind kind, TMessageButtons buttons)
{
    return FormPtr(BuildMessageForm(text, kind, buttons));
}

// Shows the form and waits until it is exposed, since focus and key handling are checked only on a
// shown form. It uses EXPECT rather than ASSERT because gtest's ASSERT cannot be used in a
// function that returns a value.
FormPtr shown(const QString& text, TMessageKind kind, TMessageButtons buttons)
{
    FormPtr f = build(text, kind, buttons);
    f->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    return f;
}

QSize screenSize()
{
    return QGuiApplication::primaryScreen()->size();
}

// Average character size of the form's font; the layout checks turn dialog units into pixels with
// it through MulDiv.
QSize averageChar(const TMessageForm& f)
{
    return MeasureAverageChar(f.fontMetrics());
}

// Object names of every QPushButton child, in findChildren order; compared against the expected
// list of names.
QStringList childButtonNames(const TMessageForm& f)
{
    QStringList names;
    for (const QPushButton* b : f.findChildren<QPushButton*>())
        names << b->objectName();
    return names;
}

// Filled by collectError once a test installs it as TApplication's error sink; that test clears it
// before use.
QStringList g_errors;
void collectError(const QString& text)
{
    g_errors << text;
}

// Keeps the message font of the test from leaking into the next one.
struct MessageFontGuard
{
    // Copies the QMessageBox font at construction and puts it back on destruction, even when the
    // test fails early.
    QFont saved = QApplication::font("QMessageBox");
    ~MessageFontGuard() { QApplication::setFont(saved, "QMessageBox"); }
};

} // namespace

TEST(MessageForm, ChildrenNamedAndAnsweringAsTheTable)
{
    struct Row
    {
        B kind;
        const char* name;
        const char* caption;
        int answer;
    };
    // Each row is shown with Help added. The form must hold exactly those two buttons, the named
    // one with its caption, where & marks the accelerator. Clicking it hides the form and leaves
    // the row's answer as the result.
    const Row rows[] = {
        {B::Yes, "Yes", "&Yes", 6},           {B::No, "No", "&No", 7},
        {B::OK, "OK", "&OK", 1},              {B::Cancel, "Cancel", "&Cancel", 2},
        {B::Abort, "Abort", "&Abort", 3},     {B::Retry, "Retry", "&Retry", 4},
        {B::Ignore, "Ignore", "&Ignore", 5},  {B::All, "All", "A&ll", 8},
        {B::NoToAll, "NoToAll", "No to all", 9}, {B::YesToAll, "YesToAll", "Yes to all", 10},
        {B::Continue, "Continue", "C&ontinue", 11},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FormPtr f = shown("Pick one", TMessageKind::Confirmation, {r.kind, B::Help});
        EXPECT_EQ(childButtonNames(*f), (QStringList{r.name, "Help"}));
        QPushButton* b = f->findChild<QPushButton*>(r.name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), r.caption);
        ASSERT_NE(f->findChild<QLabel*>("Image"), nullptr);
        EXPECT_EQ(f->findChild<QLabel*>("Message"), f->Message);
        b->click();
        EXPECT_FALSE(f->isVisible());
        EXPECT_EQ(f->result(), r.answer);
    }
}

TEST(MessageForm, KindGivesCaptionAndIcon)
{
    struct Row
    {
        TMessageKind kind;
        const char* caption;
        bool icon;
    };
    const Row rows[] = {
        {TMessageKind::Warning, "Warning", true},          {TMessageKind::Error, "Error", true},
        {TMessageKind::Information, "Information", true},  {TMessageKind::Confirmation, "Confirmation", true},
        {TMessageKind::Custom, kApplicationTitle, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.caption);
        FormPtr f = build("Some text", r.kind, B::OK);
        EXPECT_EQ(f->windowTitle(), r.caption);
        const QLabel* image = f->findChild<QLabel*>("Image");
        EXPECT_EQ(image != nullptr, r.icon);
        // The margin is 8 horizontal dialog units, MulDiv(8, w, 4); with an average width of 6 it
        // is 12. The 32×32 icon sits at that margin, one character height down, and the text
        // starts 10 units past it: 12 + 15 + 32 = 59.
        const int margin = MulDiv(8, averageChar(*f).width(), 4);
        if (r.icon) {
            EXPECT_EQ(image->geometry(), QRect(margin, MulDiv(8, averageChar(*f).height(), 8), 32, 32));
            EXPECT_FALSE(image->pixmap().isNull());
            EXPECT_EQ(f->Message->x(), margin + MulDiv(10, averageChar(*f).width(), 4) + 32);
        } else {
            EXPECT_EQ(f->Message->x(), margin);  // the text starts at the margin
        }
    }
}

TEST(MessageForm, YesNoDefaultsToYesAndEscAnswersNo)
{
    FormPtr f = shown("Save changes?", TMessageKind::Confirmation, {B::Yes, B::No});
    EXPECT_EQ(f->DefaultButton(), f->Button(B::Yes));
    EXPECT_TRUE(f->Button(B::Yes)->isDefault());
    EXPECT_EQ(f->CancelButton(), f->Button(B::No));
    QTest::keyClick(f.get(), Qt::Key_Escape);
    EXPECT_FALSE(f->isVisible());
    // Escape presses the cancel button, No, so the result is No's 7.
    EXPECT_EQ(f->result(), 7);

    FormPtr g = shown("Save changes?", TMessageKind::Confirmation, {B::Yes, B::No});
    ASSERT_EQ(g->focusWidget(), g->Button(B::Yes));
    QTest::keyClick(g->focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(g->isVisible());
    EXPECT_EQ(g->result(), 6);

    // The close box answers 2 even when No is the cancel button.
    FormPtr h = shown("Save changes?", TMessageKind::Confirmation, {B::Yes, B::No});
    EXPECT_TRUE(h->close());
    EXPECT_EQ(h->result(), 2);
}

TEST(MessageForm, AbortRetryIgnoreDefaultsToRetryAndIgnoresEsc)
{
    FormPtr f = shown("Device busy", TMessageKind::Error, {B::Abort, B::Retry, B::Ignore});
    EXPECT_EQ(f->DefaultButton(), f->Button(B::Retry));
    EXPECT_EQ(f->CancelButton(), nullptr);
    EXPECT_FALSE(f->Button(B::Abort)->isDefault());
    // With no cancel button, neither Escape nor a direct reject() closes the form.
    QTest::keyClick(f.get(), Qt::Key_Escape);
    EXPECT_TRUE(f->isVisible());
    f->reject();
    EXPECT_TRUE(f->isVisible());

    // Enter presses the default button, which also has the focus.
    EXPECT_EQ(f->focusWidget(), f->Button(B::Retry));
    QTest::keyClick(f->Button(B::Retry), Qt::Key_Return);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->result(), 4);
}

TEST(MessageForm, WithoutButtonsOnlyTheCloseBoxCloses)
{
    FormPtr f = shown("Working...", TMessageKind::Information, {});
    EXPECT_TRUE(childButtonNames(*f).isEmpty());
    const QSize c = averageChar(*f);
    // Reserved height is 14 + 10 + 8 + 8 vertical units of height/8 each. With a character height
    // of 16 that is 28 + 20 + 16 + 16 = 80, added to the taller of the text and the 32-pixel icon.
    const int reserved = MulDiv(14, c.height(), 8) + MulDiv(10, c.height(), 8) + 2 * MulDiv(8, c.height(), 8);
    EXPECT_EQ(f->height(), std::max(f->Message->height(), 32) + reserved);
    QTest::keyClick(f.get(), Qt::Key_Escape);
    QTest::keyClick(f.get(), Qt::Key_Return);
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(f->close());
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->result(), 2);
}

TEST(MessageForm, HelpOpensTheTopicAndLeavesTheDialogOpen)
{
    QList<QUrl> opened;
    // Records the URL instead of opening anything and reports success.
    HelpFacility::SetHelpOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    bool visibleAfterHelp = false;
    // Replaces the modal run: clicks Help, notes whether the form is still visible, then clicks OK
    // and returns the result.
    SetMessageFormHook([&](TMessageForm& f) {
        f.show();
        f.Button(B::Help)->click();
        visibleAfterHelp = f.isVisible();
        f.Button(B::OK)->click();
        return f.result();
    });
    const int answer = ShowMessageFormAt("Need help?", TMessageKind::Information, {B::OK, B::Help}, 42, -1, -1,
                                         "/usr/share/doc/qrxm/help.html");
    SetMessageFormHook({});
    HelpFacility::SetHelpOpener({});

    EXPECT_TRUE(visibleAfterHelp);
    EXPECT_EQ(answer, 1);
    ASSERT_EQ(opened.size(), 1);
    // The help file path becomes a file URL, with "context-" followed by the help context 42 as
    // its fragment.
    EXPECT_EQ(opened[0], QUrl("file:///usr/share/doc/qrxm/help.html#context-42"));
}

TEST(MessageForm, CtrlCCopiesTheWholeDialog)
{
    FormPtr f = shown("Could not open port!", TMessageKind::Error, B::OK);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("untouched");

    // Only Ctrl alone copies.
    QTest::keyClick(f.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(f.get(), Qt::Key_C, Qt::AltModifier);
    QTest::keyClick(f->Button(B::OK), Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(f.get(), Qt::Key_C);
    EXPECT_EQ(clipboard->text(), "untouched");

    // The focused button sees the key after the dialog has.
    QTest::keyClick(f->Button(B::OK), Qt::Key_C, Qt::ControlModifier);
    // Lines end in CRLF between dashed rules: caption, text, then each button caption without &
    // followed by three spaces.
    EXPECT_EQ(clipboard->text(),
              "---------------------------\r\n"
              "Error\r\n"
              "---------------------------\r\n"
              "Could not open port!\r\n"
              "---------------------------\r\n"
              "OK   \r\n"
              "---------------------------\r\n");
    EXPECT_TRUE(f->isVisible());

    // Cancel is copied before "Yes to all" although they were passed the other way round; the tab
    // inside the text is kept as it is.
    FormPtr g = shown("Replace\tthe file?", TMessageKind::Custom, {B::Yes, B::No, B::YesToAll, B::Cancel});
    QTest::keyClick(g.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(),
              "---------------------------\r\n"
              "QRXM-DB-718\r\n"
              "---------------------------\r\n"
              "Replace\tthe file?\r\n"
              "---------------------------\r\n"
              "Yes   No   Cancel   Yes to all   \r\n"
              "---------------------------\r\n");
}

TEST(MessageForm, RefusedClipboardRaisesAndTheDialogStaysOpen)
{
    g_errors.clear();
    TApplication::SetErrorSink(collectError);
    // The writer refuses every text. The form reports this through the error sink as "Cannot open
    // clipboard." and stays open.
    SetMessageFormClipboardWriter([](const QString&) { return false; });
    FormPtr f = shown("Could not open port!", TMessageKind::Error, B::OK);
    QTest::keyClick(f.get(), Qt::Key_C, Qt::ControlModifier);
    SetMessageFormClipboardWriter({});
    TApplication::SetErrorSink(nullptr);

    EXPECT_EQ(g_errors, QStringList{"Cannot open clipboard."});
    EXPECT_TRUE(f->isVisible());
}

TEST(MessageForm, LongTextWrapsAtHalfTheScreenShortTextKeepsTheButtonRow)
{
    // Half the screen width is the wrap limit: long text must fill more than three quarters of it
    // without passing it, and wrap to more than three lines.
    const int half = screenSize().width() / 2;
    FormPtr longForm = build(QString("The quick brown fox jumps over the lazy dog. ").repeated(30),
                             TMessageKind::Warning, {B::Yes, B::No, B::Cancel});
    EXPECT_LE(longForm->Message->width(), half);
    EXPECT_GT(longForm->Message->width(), half * 3 / 4);
    EXPECT_GT(longForm->Message->height(), 3 * averageChar(*longForm).height());

    // With short text the four-button row sets the width: the first button sits at the left
    // margin, and the last sits the same margin from the right edge.
    FormPtr shortForm = build("Hi", TMessageKind::Custom, {B::Yes, B::No, B::Cancel, B::Help});
    const QRect first = shortForm->Button(B::Yes)->geometry();
    const QRect last = shortForm->Button(B::Help)->geometry();
    const int margin = MulDiv(8, averageChar(*shortForm).width(), 4);
    EXPECT_EQ(first.left(), margin);
    EXPECT_EQ(shortForm->width() - 1 - last.right(), margin);
    EXPECT_GT(shortForm->width(), shortForm->Message->width() + 2 * margin);

    // One word wider than half the screen widens the text instead of being cut.
    FormPtr wordForm = build(QString(half / 4, u'W'), TMessageKind::Error, B::OK);
    EXPECT_GT(wordForm->Message->width(), half);
    // The form grows to take in the whole widened label.
    EXPECT_GE(wordForm->width(), wordForm->Message->geometry().right() + 1);
}

TEST(MessageForm, WidthCacheKeepsWidthsAfterAFontChange)
{
    MessageFontGuard guard;
    // The exact width is checked only when this entry was 0 before the form was built, since the
    // cache may already hold a value.
    const auto entry = [] { return MessageButtonWidthCache()[static_cast<std::size_t>(B::YesToAll)]; };
    const int before = entry();

    QFont big = QApplication::font("QMessageBox");
    big.setPixelSize(40);
    QApplication::setFont(big, "QMessageBox");
    FormPtr first = build("First", TMessageKind::Information, B::YesToAll);
    const int measured = entry();
    if (before == 0) {
        EXPECT_EQ(measured, first->fontMetrics().boundingRect(QRect(), Qt::TextSingleLine, "Yes to all").width() + 8);
    }

    // After shrinking the font, the entry keeps the width measured at 40 px. The button is the
    // wider of that width and 50 dialog units of the new font.
    QFont small = big;
    small.setPixelSize(9);
    QApplication::setFont(small, "QMessageBox");
    FormPtr second = build("Second", TMessageKind::Information, B::YesToAll);
    EXPECT_EQ(second->font().pixelSize(), 9);
    EXPECT_EQ(entry(), measured);
    EXPECT_EQ(second->Button(B::YesToAll)->width(),
              std::max(measured, MulDiv(50, averageChar(*second).width(), 4)));
}

TEST(MessageForm, PlacedOnTheMainWindowOrWhereAsked)
{
    QMainWindow main;
    main.setGeometry(100, 80, 500, 300);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    QList<QRect> frames;
    SetMessageFormHook([&](TMessageForm& f) {
        f.show();  // the frame is only known once shown
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&f));
        frames << f.frameGeometry();
        return 1;
    });
    // Left and top of -1 mean not given. The first form centres on the main window to within a
    // pixel. A left of 10 is kept and the form centres vertically on the screen; a top of 0 is
    // kept and it centres horizontally.
    ShowMessageForm("Centred", TMessageKind::Information, B::OK, 0);
    ShowMessageFormAt("Left given", TMessageKind::Information, B::OK, 0, 10, -1, QString());
    ShowMessageFormAt("Top given", TMessageKind::Information, B::OK, 0, -1, 0, QString());
    SetMessageFormHook({});

    ASSERT_EQ(frames.size(), 3);
    const QRect m = main.frameGeometry();
    EXPECT_LE(std::abs(frames[0].center().x() - m.center().x()), 1);
    EXPECT_LE(std::abs(frames[0].center().y() - m.center().y()), 1);

    const QSize screen = screenSize();
    EXPECT_EQ(frames[1].left(), 10);
    EXPECT_EQ(frames[1].top(), screen.height() / 2 - frames[1].height() / 2);
    EXPECT_EQ(frames[2].top(), 0);
    EXPECT_EQ(frames[2].left(), screen.width() / 2 - frames[2].width() / 2);
}

TEST(MessageForm, DestroyedOnEveryPath)
{
    QPointer<TMessageForm> seen;
    SetMessageFormHook([&](TMessageForm& f) {
        seen = &f;
        return 7;
    });
    EXPECT_EQ(ShowMessageForm("Gone?", TMessageKind::Confirmation, {B::Yes, B::No}, 0), 7);
    // The QPointer is null, so the form was deleted once the hook returned. The throwing hook
    // checks the same after the exception leaves ShowMessageForm.
    EXPECT_TRUE(seen.isNull());

    SetMessageFormHook([&](TMessageForm& f) -> int {
        seen = &f;
        throw std::runtime_error("shown badly");
    });
    EXPECT_THROW(ShowMessageForm("Gone?", TMessageKind::Error, B::OK, 0), std::runtime_error);
    SetMessageFormHook({});
    EXPECT_TRUE(seen.isNull());
}

TEST(MessageForm, RecorderKeepsWhatWasShown)
{
    // The recorder answers 2 without showing the form, and keeps its text, kind, buttons, caption
    // and help context.
    TMessageFormRecorder recorder(2);
    EXPECT_EQ(ShowMessageForm("File write error!", TMessageKind::Error, B::OK, 0), 2);
    ASSERT_EQ(recorder.Messages().size(), 1u);
    const TShownMessage& m = recorder.Messages()[0];
    EXPECT_EQ(m.text, "File write error!");
    EXPECT_EQ(m.kind, TMessageKind::Error);
    EXPECT_EQ(m.buttons, TMessageButtons(B::OK));
    EXPECT_EQ(m.caption, "Error");
    EXPECT_EQ(m.helpContext, 0);
}
