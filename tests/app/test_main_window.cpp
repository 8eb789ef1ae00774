/*
 * Checks the main window as users and scripts meet it: its start state, icon, menus, the ordered
 * board buttons, the error box's text rule and its catch of handler exceptions, the spin edits'
 * value rules, point notation under a comma locale, the paths that close it, unique object names,
 * accessible names and a register page's tab order. Most tests build the window through
 * WindowHarness; its argument decides whether the window is connected to the simulated module, and
 * ErrorBoxes returns the texts the error box was given.
 */
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>

#include "app/graph/GraphPage.h"
#include "app/calc/CurrentGroup.h"
#include "app/QRXM_DB718Main.h"
#include "board/Board.h"
#include "monitor/LiveHelpers.h"
#include "support/WindowHarness.h"
#include "toolkit/Application.h"
#include "toolkit/TNewLed.h"
#include "toolkit/TPaintBox.h"
#include "toolkit/TRotatedLabel.h"
#include "toolkit/TSpinEdit.h"
#include "toolkit/TStaticText.h"

namespace {

TEST(MainWindow, StartsDisconnectedOnTheDrvCtrlPage)
{
    // Unconnected: every board button and Close are disabled, Open is enabled, and no port item is
    // checked.
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("QRXM-DB-718 V1.3 Stepper Motor Evaluation Tool"));
    EXPECT_EQ(w.centralWidget()->size(), QSize(538, 294));
    // Equal minimum and maximum sizes fix the frame at its 538 by 294 client area.
    EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "the frame must not be resizable";
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);

    const QStringList captions = {"DRVCTRL", "CHOPCONF", "AMPTRIM", "LWCSCONF",
                                  "DRVCONF", "DRVSTATUS", "Graph", "Step/Dir"};
    ASSERT_EQ(Find<QTabWidget>(w, "PageControl")->count(), captions.size());
    for (int i = 0; i < captions.size(); ++i)
        EXPECT_EQ(Find<QTabWidget>(w, "PageControl")->tabText(i), captions[i]);
    EXPECT_EQ(Find<QTabWidget>(w, "PageControl")->currentWidget(), Find<QWidget>(w, "TabDrvCtrl1"));

    for (QPushButton* button : w.BoardControls())
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_FALSE(Find<QAction>(w, "ItemInterfaceClose")->isEnabled());
    EXPECT_TRUE(Find<QMenu>(w, "ItemInterfaceOpen")->isEnabled());
    EXPECT_EQ(w.ConnectedPortItem(), nullptr);
    for (QAction* a : {Find<QAction>(w, "ItemFileLoad"), Find<QAction>(w, "ItemFileSave"),
                       Find<QAction>(w, "ItemFileExport"), Find<QAction>(w, "ItemFileExit")})
        EXPECT_TRUE(a->isEnabled());
    // The graph bitmap exists from the start; later tests take its release as the sign that
    // FormClose ran.
    ASSERT_TRUE(w.GraphPage().GraphBitmap());
    EXPECT_EQ(w.GraphPage().GraphBitmap()->size(), QSize(421, 225));
    EXPECT_EQ(Find<TRotatedLabel>(w, "LblLWLine")->FontColor(), QColor(0, 77, 185));
    EXPECT_EQ(Find<TRotatedLabel>(w, "LblATLine")->FontColor(), QColor(255, 0, 0));
    EXPECT_TRUE(Find<TPaintBox>(w, "PBGraph")->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(Find<TStaticText>(w, "StaticCurrentRMS")->text(), QStringLiteral("0.0"));
    EXPECT_EQ(Find<TStaticText>(w, "StaticMotorRPM")->text(), QStringLiteral("0"));
}

TEST(MainWindow, CarriesTheProgramIconInEveryDesktopSize)
{
    WindowHarness h(false);
    const QIcon icon = h.window->windowIcon();
    ASSERT_FALSE(icon.isNull()) << "the icon must load without an SVG image plugin";
    const QList<QSize> sizes = icon.availableSizes();
    // Each desktop size must appear in availableSizes and render at exactly that size.
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(side);
        EXPECT_TRUE(sizes.contains(QSize(side, side)));
        // A real rendering: an opaque centre inside transparent rounded corners.
        const QImage image = icon.pixmap(QSize(side, side)).toImage();
        ASSERT_EQ(image.size(), QSize(side, side));
        // For side 16, pixel (8,8) must be fully opaque and pixel (0,0) fully transparent.
        EXPECT_EQ(qAlpha(image.pixel(side / 2, side / 2)), 255);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    }
}

TEST(MainWindow, BoardControlsAreTheSeventeenButtonsInSwitchingOrder)
{
    WindowHarness h(false);
    const QStringList names = {
        "BtnDrvCtrlGet", "BtnDrvCtrlSet", "BtnChopConfGet", "BtnChopConfSet", "BtnAmpTrimGet", "BtnAmpTrimSet",
        "BtnLWSConfGet", "BtnLWSConfSet", "BtnDrvConfGet", "BtnDrvConfSet", "BtnStepDirRun", "BtnStepDirStop",
        "BtnStepDirMoveAbs", "BtnStepDirMoveRel", "BtnDrvStatusReset", "BtnStepDirEnable", "BtnStepDirDisable"};
    const auto buttons = h.window->BoardControls();
    // Same count first, then the names one by one in this order.
    ASSERT_EQ(int(buttons.size()), names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(buttons[std::size_t(i)]->objectName(), names[i]);
}

TEST(MainWindow, MenusCarryTheirCaptionsWithoutAccessKeys)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    EXPECT_EQ(Find<QMenu>(w, "MenuFile")->title(), QStringLiteral("File"));
    EXPECT_EQ(Find<QMenu>(w, "MenuInterface")->title(), QStringLiteral("Interface"));
    QStringList file;
    for (QAction* a : Find<QMenu>(w, "MenuFile")->actions())
        file << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // Exact texts, so an access-key ampersand in any caption fails the comparison.
    EXPECT_EQ(file, QStringList({"Load...", "Save...", "-", "Export...", "Record status...", "-", "Exit"}));
    EXPECT_EQ(Find<QMenu>(w, "ItemInterfaceOpen")->title(), QStringLiteral("Open"));
    EXPECT_EQ(Find<QAction>(w, "ItemInterfaceClose")->text(), QStringLiteral("Close"));
}

TEST(ErrorBox, FullStopRule)
{
    // The rows pin the rule: a message ending in a letter or digit gets a full stop, as "Cannot
    // open clipboard" becomes "Cannot open clipboard."; one ending in '!', '.' or ',' stays as it
    // is, and the empty text stays empty.
    const struct { const char* message; const char* shown; } rows[] = {
        {"The board does not respond!", "The board does not respond!"},
        {"Cannot open clipboard", "Cannot open clipboard."},
        {"Ends with a dot.", "Ends with a dot."},
        {"Ends with a digit 7", "Ends with a digit 7."},
        {"Ends with a comma,", "Ends with a comma,"},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ErrorBoxText(QString::fromLatin1(row.message)), QString::fromLatin1(row.shown)) << row.message;
}

// The safety net under every handler: an exception that leaves an event
// handler is shown and the next event is handled as usual.
class ThrowingObject : public QObject
{
public:
    int events = 0;
    // Counts each User event and throws on every one; other events go to QObject as usual.
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++events;
        throw std::runtime_error("Cannot open clipboard");
    }
};

TEST(ErrorBox, AnExceptionLeavingAHandlerIsShownAndTheLoopGoesOn)
{
    WindowHarness h(false);
    ThrowingObject target;
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    // Delivers both posted events; a count of 2 shows the second was handled after the first
    // threw.
    QCoreApplication::sendPostedEvents(&target, QEvent::User);
    EXPECT_EQ(target.events, 2);
    ASSERT_EQ(WindowHarness::ErrorBoxes().size(), 2u);
    // The shown text has the full stop that the rule adds.
    EXPECT_EQ(WindowHarness::ErrorBoxes()[0], QStringLiteral("Cannot open clipboard."));
}

TEST(ErrorBox, AFailingButtonHandlerIsShownOnce)
{
    WindowHarness h(false);
    QPushButton button;
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        // RunHandler catches the throw. Two clicks give two boxes, and since the text ends in '!'
        // no full stop is added.
        RunHandler([&] {
            ++clicks;
            throw std::runtime_error("The board does not respond!");
        });
    });
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(WindowHarness::ErrorBoxes(),
              std::vector<QString>({"The board does not respond!", "The board does not respond!"}));
}

TEST(SpinEdit, ValueRules)
{
    TSpinEdit edit;
    // With range 1 to 8, a set value of 20 reads 8 and -5 reads 1; text that is no number reads as
    // the minimum.
    edit.SetRange(1, 8);
    edit.SetValue(20);
    EXPECT_EQ(edit.Text(), QStringLiteral("8")) << "a program value is clamped";
    edit.SetValue(-5);
    EXPECT_EQ(edit.Value(), 1);
    for (const char* text : {"", "-", "+"}) {
        edit.SetText(QString::fromLatin1(text));
        EXPECT_EQ(edit.Value(), 1) << "'" << text << "' is no number and reads as the minimum";
    }
    edit.SetText(QStringLiteral("20"));
    // Typed text is not clamped yet: 20 reads 20 above the maximum of 8.
    EXPECT_EQ(edit.Value(), 20) << "a typed value reads as typed until the focus leaves";
}

TEST(SpinEdit, TypedValuesClampWhenTheFocusLeaves)
{
    QWidget form;
    auto* edit = new TSpinEdit(&form);
    edit->SetRange(0, 15);
    auto* other = new QPushButton(QStringLiteral("x"), &form);
    other->move(0, 40);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    edit->setFocus();
    edit->SetText(QString());
    QTest::keyClicks(edit, QStringLiteral("2a0"));  // the letter cannot be typed
    EXPECT_EQ(edit->Text(), QStringLiteral("20"));
    EXPECT_EQ(edit->Value(), 20);
    other->setFocus();
    // Leaving the focus clamps 20 to the maximum of 15, and Key_Down then steps it to 14.
    EXPECT_EQ(edit->Text(), QStringLiteral("15"));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(edit->Value(), 14);
}

TEST(SpinEdit, FloatUsesAPointAndClamps)
{
    TFloatSpinEdit edit;
    edit.SetRange(0, 1000);
    // 1234.5 clamps to "1000". 0.33 shows as typed, and one step up gives 0.34, a step of 0.01.
    edit.SetValue(1234.5);
    EXPECT_EQ(edit.Text(), QStringLiteral("1000"));
    edit.SetValue(0.33);
    EXPECT_EQ(edit.Text(), QStringLiteral("0.33"));
    edit.SetText(QStringLiteral("0,5"));
    EXPECT_EQ(edit.Value(), 0.0) << "a comma is no decimal point here";
    edit.SetValue(0.33);
    edit.stepBy(1);
    EXPECT_EQ(edit.Text(), QStringLiteral("0.34"));
}

TEST(MainWindow, NumbersUseAPointUnderACommaLocale)
{
    const QLocale previous;
    // The previous default is saved first and restored after the harness's scope, so the window is
    // destroyed while the German default still holds.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        WindowHarness h(false);
        EXPECT_EQ(Find<TFloatSpinEdit>(*h.window, "EditRSense")->Text(), QStringLiteral("0.33"));
        // The derived inputs are set directly, with no module. The RMS shown is the peak divided
        // by √2: 0.881 / 1.414 ≈ 0.623.
        h.window->Board().DerivedForTests().SenseVoltage = 0.30;
        h.window->Board().DerivedForTests().CurrentScale = 31;
        h.window->CurrentGroup().EditRSenseChange();
        EXPECT_EQ(Find<TStaticText>(*h.window, "StaticCurrentPeak")->text(), QStringLiteral("0.881"));
        EXPECT_EQ(Find<TStaticText>(*h.window, "StaticCurrentRMS")->text(), QStringLiteral("0.623"));
    }
    QLocale::setDefault(previous);
}

TEST(MainWindow, ExitAndCloseTakeTheSamePath)
{
    WindowHarness h(false);
    // Exit hides the window and releases the graph bitmap; the window can then be shown again and
    // closed through close().
    Find<QAction>(*h.window, "ItemFileExit")->trigger();
    EXPECT_FALSE(h.window->isVisible());
    EXPECT_FALSE(h.window->GraphPage().GraphBitmap()) << "FormClose releases the bitmap";
    h.window->show();
    h.window->close();
    EXPECT_FALSE(h.window->isVisible());
}

// The close button or Exit during a wait for a silent module ends the wait
// at once; the window closes once the handler that waited has returned, and
// that handler goes no further.
TEST(MainWindow, ClosingDuringAWaitEndsTheWaitAndCloses)
{
    WindowHarness h;
    TFormEval953Main& w = *h.window;
    h.sim.ClearFrames();
    // A silent module never answers, so the Get below waits.
    h.sim.SetSilent(true);
    bool visibleAfterClose = false;
    std::chrono::steady_clock::time_point closed;
    // Acts once the exchange is busy: notes the time, closes the window, then records whether it
    // was still visible with its bitmap.
    live::ActWhen exit([&] { return w.Board().Exchange().Busy(); }, [&] {
        closed = std::chrono::steady_clock::now();
        w.close();
        visibleAfterClose = w.isVisible() && w.GraphPage().GraphBitmap();
    });
    // Queued, so the click runs inside qWaitFor's event loop, as a user's click would.
    QTimer::singleShot(0, Find<QPushButton>(w, "BtnDrvCtrlGet"),
                       [&] { Find<QPushButton>(w, "BtnDrvCtrlGet")->click(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return exit.Done() && !w.isVisible(); }, 10000));
    // The close came well within kReplyTimeoutMs, so the wait ended early and was not timed out.
    EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::milliseconds(kReplyTimeoutMs))
        << "the wait was ended, not waited out";
    EXPECT_TRUE(visibleAfterClose) << "the handler that waits returns before the window goes";
    EXPECT_FALSE(w.GraphPage().GraphBitmap()) << "FormClose ran";
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());
    QTest::qWait(50);
    // After a 50 ms chance for late traffic, only the Get's own request frame reached the module.
    EXPECT_EQ(h.sim.Frames(), GetFrames({160}));
}

// Tests and scripts find the controls by object name: one name, one object.
TEST(Accessibility, ObjectNamesAreUnique)
{
    WindowHarness h(false);
    QMap<QString, int> seen;
    for (const QObject* o : h.window->findChildren<QObject*>()) {
        const QString name = o->objectName();
        // Empty names and Qt's internal qt_ names are ignored; more than 100 names shows the walk
        // reached the form's controls.
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            ++seen[name];
    }
    EXPECT_GT(seen.size(), 100);
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
}

TEST(Accessibility, EveryFieldAndDisplayHasANameAndLabelsAreBuddies)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    // Every field's control carries the name from Fields(), a non-empty accessible name, and its
    // label as buddy when it has a label.
    for (const FieldDef& def : Fields()) {
        QWidget* control = w.RegisterFields().Control(def.id);
        EXPECT_EQ(control->objectName(), QLatin1String(def.controlName));
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
        if (QLabel* label = w.RegisterFields().Label(def.id)) {
            EXPECT_EQ(label->buddy(), control) << control->objectName().toStdString();
        }
    }
    const QList<TStaticText*> boxes = w.findChildren<TStaticText*>();
    EXPECT_EQ(boxes.size(), 7) << "three status values, two currents, two speeds";
    for (TStaticText* box : boxes) {
        EXPECT_FALSE(box->accessibleName().isEmpty()) << box->objectName().toStdString();
        // The label's caption names the box; what it shows is its value.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box);
        ASSERT_NE(a, nullptr) << box->objectName().toStdString();
        EXPECT_EQ(a->text(QAccessible::Name), box->accessibleName());
        EXPECT_EQ(a->text(QAccessible::Value), box->text()) << box->objectName().toStdString();
    }
    EXPECT_EQ(Find<TStaticText>(w, "StaticMotorRPM")->accessibleName(), QStringLiteral("rpm"));
    for (TNewLed* led : w.findChildren<TNewLed*>()) {
        EXPECT_FALSE(led->accessibleName().isEmpty()) << led->objectName().toStdString();
        // Each LED starts with the description "dark gray".
        EXPECT_EQ(led->accessibleDescription(), QStringLiteral("dark gray"));
    }
    EXPECT_EQ(Find<TNewLed>(w, "LedDrvStatusSTST")->accessibleName(), QStringLiteral("STST - Stand still"));
    for (QWidget* box :
         {static_cast<QWidget*>(Find<TPaintBox>(w, "PBGraph")), static_cast<QWidget*>(Find<TPaintBox>(w, "PBScale"))})
        EXPECT_FALSE(box->accessibleName().isEmpty());
    EXPECT_EQ(Find<QLabel>(w, "LblStepDirVelocity")->buddy(), Find<TSpinEdit>(w, "EditStepDirVelocity"));
    EXPECT_EQ(Find<QLabel>(w, "LblRSense")->buddy(), Find<TFloatSpinEdit>(w, "EditRSense"));
}

TEST(RegisterPages, FocusRunsDownTheLeftColumnThenGetSetThenTheRightColumn)
{
    WindowHarness h(true);  // connected, so Get and Set take the focus
    TFormEval953Main& w = *h.window;
    h.ShowPage(Find<QWidget>(w, "TabChopConf"));
    for (QWidget* c : Find<QWidget>(w, "TabChopConf")->findChildren<QWidget*>())
        c->setEnabled(true);  // both chopper groups, so every field takes the focus
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.windowHandle()));
    const std::vector<QWidget*> expected = {Find<QComboBox>(w, "CbChopConfTbl"),
                                            Find<QComboBox>(w, "CbChopConfChm"),
                                            Find<QComboBox>(w, "CbChopConfHDec"),
                                            Find<TSpinEdit>(w, "EditChopConfHEnd"),
                                            Find<TSpinEdit>(w, "EditChopConfHStart"),
                                            Find<TSpinEdit>(w, "EditChopConfTOff"),
                                            Find<QPushButton>(w, "BtnChopConfGet"),
                                            Find<QPushButton>(w, "BtnChopConfSet"),
                                            Find<QCheckBox>(w, "CheckChopConfRndTf"),
                                            Find<QCheckBox>(w, "CheckChopConfFDMode"),
                                            Find<TSpinEdit>(w, "EditChopConfSineWaveOffset"),
                                            Find<QComboBox>(w, "CbChopConfFastDecayTime")};
    // Starts at the first field, then presses Tab once for each following control.
    expected.front()->setFocus(Qt::TabFocusReason);
    for (std::size_t i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        // A spin edit's inner line edit holds the focus for it.
        while (focus && focus != expected[i] && focus->parentWidget() && !focus->isWindow()
               && focus->parentWidget() != Find<QWidget>(w, "TabChopConf"))
            focus = focus->parentWidget();
        // The loop above climbs from an inner widget toward the expected control, stopping at the
        // window or at the page itself.
        EXPECT_EQ(focus, expected[i]) << "after " << expected[i - 1]->objectName().toStdString();
    }
}

} // namespace
