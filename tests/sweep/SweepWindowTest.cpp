// The sweep window on the offscreen platform against the simulated module:
// the runs it shows and saves, the poll it pauses, and the Stop frames on
// every way out.

#include <QAction>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QScatterSeries>
#include <QScreen>
#include <QValueAxis>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/msgbox/QRXLMsgBox.h"
#include "board/Board.h"
#include "app/BoardActions.h"
#include "link/ModuleParameters.h"
#include "app/sweep/SweepChart.h"
#include "app/sweep/SweepLegend.h"
#include "app/sweep/SweepWindow.h"
#include "support/WindowHarness.h"
#include "monitor/StatusRecorder.h"
#include "toolkit/TFileDialog.h"
#include "toolkit/TSpinEdit.h"
#include "base/WholeFile.h"

namespace {

// Every wait in this file gives up after this many milliseconds, so a sweep that never ends fails
// its test instead of hanging it.
constexpr int kDeadlineMs = 30000;

// Builds the set-parameter frame used to spell out the acceleration write that the tests expect
// right before a Stop.
ModuleCommand Set(uint8_t parameter, int32_t value)
{
    return Frame(kCmdSetParameter, parameter, value);
}

// The two frames that end every run: the acceleration write with the run's own acceleration, then
// Stop with zero arguments. StopFrames(80000) matches a run planned with Plan's default
// acceleration.
std::vector<ModuleCommand> StopFrames(int32_t acceleration)
{
    return {Set(kParAcceleration, acceleration), Frame(kCmdStop, 0, 0)};
}

// Returns the last n frames, or all of them when there are fewer than n. For 5 frames and n = 2 it
// returns frames 3 and 4 (counting from 0). A short log is returned whole rather than stepping
// before begin(), so the comparison fails with the log in its message.
std::vector<ModuleCommand> Tail(const std::vector<ModuleCommand>& frames, std::size_t n)
{
    return frames.size() < n ? frames : std::vector<ModuleCommand>(frames.end() - long(n), frames.end());
}

// A connected window with its sweep window open; Start's question answered Yes.
struct SweepFixture {
    WindowHarness h;
    // A reference into the harness's window. It relies on h being declared, and so constructed,
    // before it.
    TFormEval953Main& w = *h.window;
    // Stays null until the constructor finds the opened window by its object name.
    TSweepWindow* sweep = nullptr;
    // The text of every message form shown, in the order shown: Start's confirmation first, then
    // whatever later boxes the run brings.
    std::vector<QString> questions;

    // The hook is installed before the Tools item is triggered so that every later Start is
    // confirmed without a real dialog. A missing item or window throws, which fails the test with
    // the thrown text.
    SweepFixture()
    {
        // Answers Yes to every message, not only Start's question, and records each one. The
        // unplug tests rely on this to read the unplug notice.
        SetMessageFormHook([this](TMessageForm& form) {
            questions.push_back(form.Message->text());
            return MessageButtonAnswer(TMessageButton::Yes);
        });
        QAction* item = w.findChild<QAction*>(QStringLiteral("ItemToolsSweep"));
        if (!item)
            throw std::runtime_error("no Tools > loadWatch sweep...");
        // Triggering the item opens the sweep window as a child of the main window; it is then
        // looked up by object name.
        item->trigger();
        sweep = w.findChild<TSweepWindow*>(QStringLiteral("SweepWindow"));
        if (!sweep)
            throw std::runtime_error("no sweep window");
    }

    // Looks a descendant of the sweep window up by object name and throws with that name when
    // there is none, so a renamed widget fails the test by name rather than by a null dereference.
    template <class T>
    T* Find(const char* name) const
    {
        T* child = sweep->findChild<T*>(QString::fromLatin1(name));
        if (!child)
            throw std::runtime_error(std::string("no ") + name);
        return child;
    }

    // Ramps of a few milliseconds unless a case needs longer ones.
    void Plan(int from, int to, int steps, int acceleration = 80000, int settleMs = 0, int samples = 2)
    {
        // The inputs are set through the spin edits, as a user would set them, so Start reads the
        // plan from the window itself.
        Find<TSpinEdit>("EditSweepFrom")->SetValue(from);
        Find<TSpinEdit>("EditSweepTo")->SetValue(to);
        Find<TSpinEdit>("EditSweepSteps")->SetValue(steps);
        Find<TSpinEdit>("EditSweepAcceleration")->SetValue(acceleration);
        Find<TSpinEdit>("EditSweepSettle")->SetValue(settleMs);
        Find<TSpinEdit>("EditSweepSamples")->SetValue(samples);
    }

    // With the fixture's hook answering Yes, the click starts the run at once.
    void Start() { Find<QPushButton>("BtnSweepStart")->click(); }

    // Polls Running() until it turns false. It returns false if the deadline passes first, which
    // the callers assert on.
    bool WaitEnded() { return QTest::qWaitFor([this] { return !sweep->Running(); }, kDeadlineMs); }

    // Runs a whole sweep with the module's loadWatch settings as given.
    void RunWith(int lwt, bool sfilt, int cs, int from, int to, int steps)
    {
        // The loadWatch settings are written straight into the simulated module, not through the
        // window; the run list's label later shows these module values. The filter is stored as 1
        // or 0.
        h.sim.SetParameter(kParLwThreshold, lwt);
        h.sim.SetParameter(kParLwFilter, sfilt ? 1 : 0);
        h.sim.SetParameter(kParCurrentScale, cs);
        Plan(from, to, steps);
        Start();
        // A fatal assertion here returns only from RunWith, so a caller that runs several sweeps
        // goes on to its next line after a failed one.
        ASSERT_TRUE(WaitEnded());
    }

    // Every series on the chart, whichever run it belongs to; Clear must leave this empty.
    QList<QAbstractSeries*> Series() const { return Find<QChartView>("ChartViewSweep")->chart()->series(); }
};

// Compares whole frames with operator==, so a frame only counts when its command, parameter and
// value all match.
bool Contains(const std::vector<ModuleCommand>& frames, const ModuleCommand& frame)
{
    return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

} // namespace

TEST(SweepWindow, ToolsItemFollowsTheConnectionAndOpensOneWindow)
{
    // The harness is built with false and connected later through Connect, which is why the item
    // must start out disabled.
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    QAction* item = w.findChild<QAction*>(QStringLiteral("ItemToolsSweep"));
    ASSERT_NE(item, nullptr);
    QMenu* tools = w.findChild<QMenu*>(QStringLiteral("MenuTools"));
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->title(), QStringLiteral("Tools"));
    EXPECT_EQ(item->text(), QStringLiteral("loadWatch sweep..."));
    const QList<QAction*> bar = w.menuBar()->actions();
    // Finds the position in the menu bar of the menu with the given object name, or -1 when there
    // is none. If Interface were missing, Tools would have to sit at position 0 for the check to
    // pass.
    const auto at = [&](const char* name) {
        for (int i = 0; i < bar.size(); ++i)
            if (bar[i]->menu() && bar[i]->menu()->objectName() == QLatin1String(name))
                return i;
        return -1;
    };
    EXPECT_EQ(at("MenuTools"), at("MenuInterface") + 1) << "Tools comes right after Interface";

    EXPECT_FALSE(item->isEnabled());
    h.Connect();
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    // A second trigger must bring back the same window; the count of sweep windows below proves
    // that no second one was made.
    item->trigger();
    EXPECT_EQ(w.findChildren<TSweepWindow*>().size(), 1);
    TSweepWindow* sweep = w.findChild<TSweepWindow*>();
    EXPECT_TRUE(sweep->isVisible());
    EXPECT_FALSE(sweep->isModal());
    // expandedTo equals the available room only if the window fits in both directions. With
    // 1280x800 free and a 1300x700 window, it gives 1300x800, which is not the room, so the check
    // fails.
    const QSize room = sweep->screen()->availableGeometry().size();
    EXPECT_TRUE(room.expandedTo(sweep->size()) == room) << "larger than the screen: " << sweep->width() << "x"
                                                         << sweep->height();
    EXPECT_TRUE(sweep->findChild<QPushButton*>(QStringLiteral("BtnSweepStart"))->isEnabled());

    // Closing the interface while the sweep window is open has to disable both the menu item and
    // that window's Start button.
    w.findChild<QAction*>(QStringLiteral("ItemInterfaceClose"))->trigger();
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(sweep->findChild<QPushButton*>(QStringLiteral("BtnSweepStart"))->isEnabled());
}

TEST(SweepWindow, EveryInputHasABuddyAndAccessKeysDoNotClash)
{
    SweepFixture f;
    QSet<QChar> keys;
    // Takes the character after the first '&' and lowercases it, so "&Steps" claims 's'. A second
    // caption claiming 's' is reported with its owner's name. A failed ASSERT here leaves only the
    // lambda.
    const auto key = [&](const QString& caption, const QString& owner) {
        const int amp = caption.indexOf(u'&');
        ASSERT_GE(amp, 0) << owner.toStdString() << " has no access key";
        const QChar k = caption.at(amp + 1).toLower();
        EXPECT_FALSE(keys.contains(k)) << owner.toStdString() << " reuses Alt+" << QString(k).toStdString();
        keys.insert(k);
    };
    // Each spin edit must be the buddy of some label; if several labels name it, the last one
    // found is checked.
    for (TSpinEdit* edit : f.sweep->findChildren<TSpinEdit*>()) {
        QLabel* buddyOf = nullptr;
        for (QLabel* label : f.sweep->findChildren<QLabel*>())
            if (label->buddy() == edit)
                buddyOf = label;
        ASSERT_NE(buddyOf, nullptr) << edit->objectName().toStdString();
        EXPECT_FALSE(edit->accessibleName().isEmpty());
        key(buddyOf->text(), buddyOf->objectName());
    }
    // The runs label takes an access key as well, which counts against the inputs' and buttons'
    // keys.
    key(f.Find<QLabel>("LblSweepRuns")->text(), QStringLiteral("LblSweepRuns"));
    for (QPushButton* b : f.sweep->findChildren<QPushButton*>()) {
        key(b->text(), b->objectName());
        EXPECT_FALSE(b->accessibleName().isEmpty()) << b->objectName().toStdString();
    }
    EXPECT_FALSE(f.Find<QChartView>("ChartViewSweep")->accessibleName().isEmpty());
    EXPECT_FALSE(f.Find<QProgressBar>("ProgressSweep")->accessibleName().isEmpty());
    EXPECT_FALSE(f.Find<TSweepLegend>("SweepLegend")->accessibleName().isEmpty());
}

TEST(SweepWindow, TwoRunsAreShownSavedHiddenAndCleared)
{
    SweepFixture f;
    // The page shows LWT 0; the module holds 5: the legend tells the module's.
    f.RunWith(5, false, 20, 1000, 3000, 3);
    ASSERT_EQ(f.questions, std::vector<QString>{QStringLiteral("The motor will turn at velocities from 1000 to 3000. Start?")});
    // The log holds every frame sent to the simulated module, including the connect's.
    auto frames = f.h.Frames();
    // After the stop only the flags are read, until the motor stands still.
    while (!frames.empty() && frames.back() == Frame(kCmdGetParameter, kParFlags, 0))
        frames.pop_back();
    // With the trailing flag reads removed, the run must end with the acceleration write at Plan's
    // default of 80000, followed by Stop.
    EXPECT_EQ(Hex(Tail(frames, 2)).toStdString(), Hex(StopFrames(80000)).toStdString()) << "the motor is stopped at the end";
    // Three steps from 1000 to 3000 are 1000 apart, so the middle rotate asks for 2000.
    EXPECT_TRUE(Contains(frames, Frame(kCmdRotate, 0, 2000)));
    // A second run over the same velocities, with a negative threshold and the filter on, gives
    // the list and the CSV two different setting sets to show.
    f.RunWith(-3, true, 20, 1000, 3000, 3);

    const std::vector<TSweepRunRecord>& runs = f.sweep->Runs();
    ASSERT_EQ(runs.size(), 2u);
    for (const TSweepRunRecord& run : runs) {
        ASSERT_EQ(run.rows.size(), 3u);
        EXPECT_EQ(run.rows[0].velocity, 1000);
        EXPECT_EQ(run.rows[2].velocity, 3000);
    }
    auto* list = f.Find<QListWidget>("ListSweepRuns");
    ASSERT_EQ(list->count(), 2);
    // The labels come from the module's values at the time of each run: LWT 5 although the page
    // shows 0, as the comment above says.
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Run 1: LWT 5, SFILT off, CS 20"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Run 2: LWT -3, SFILT on, CS 20"));
    // The bar counts the steps done in the last run: all 3 of them.
    EXPECT_EQ(f.Find<QProgressBar>("ProgressSweep")->value(), 3);
    EXPECT_EQ(f.Find<QLabel>("LblSweepTimeLeft")->text(), QStringLiteral("Done"));

    // The mean lines are named by the legend; each run's three points are on the plot.
    QLineSeries* mean1 = nullptr;
    // Picks the series whose name equals run 1's list text. The cast yields null if that series is
    // not a line series, and the last match wins.
    for (QAbstractSeries* s : f.Series())
        if (s->name() == list->item(0)->text())
            mean1 = qobject_cast<QLineSeries*>(s);
    ASSERT_NE(mean1, nullptr);
    EXPECT_EQ(mean1->count(), 3);
    // Point 1 is the middle velocity, 2000, and its y value is the recorded mean of that row.
    EXPECT_EQ(mean1->at(1).x(), 2000.0);
    EXPECT_EQ(mean1->at(1).y(), runs[0].rows[1].lwMean);

    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("sweep.csv"));
    // The file dialog hook returns a fixed path, so saving shows no dialog. An empty hook at the
    // end stops it from answering later dialogs.
    TFileDialog::SetHook([&](const TFileDialog&) { return std::optional<QString>(csv); });
    f.Find<QPushButton>("BtnSweepSaveCsv")->click();
    const QString png = dir.filePath(QStringLiteral("sweep.png"));
    TFileDialog::SetHook([&](const TFileDialog&) { return std::optional<QString>(png); });
    f.Find<QPushButton>("BtnSweepSavePng")->click();
    TFileDialog::SetHook({});
    // The read is capped at 1 << 20 bytes, which is ample for seven short lines.
    const WholeFileRead read = ReadWholeFile(csv, 1 << 20);
    ASSERT_EQ(read.outcome, WholeFileRead::Outcome::Read);
    const QList<QByteArray> lines = read.bytes.split('\n');
    // Two runs of three rows make six data lines after the header. Splitting on the final '\n'
    // adds an empty element, giving 8.
    ASSERT_EQ(lines.size(), 8);  // a header, six rows, the last line's end
    EXPECT_EQ(lines[0], QByteArray("run,lwt,sfilt,cs,velocity,lw_min,lw_mean,lw_max,lw_std,at_mean,flag"));
    // The columns follow the header: run 1, lwt 5, sfilt 0, cs 20, velocity 1000, then the
    // measured values.
    EXPECT_TRUE(lines[1].startsWith("1,5,0,20,1000,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[6].startsWith("2,-3,1,20,3000,")) << lines[6].toStdString();
    QImage picture(png);
    const QSize shown = f.Find<QChartView>("ChartViewSweep")->size();
    // The picture must be the chart as shown plus the legend's full height at that width, scaled
    // by the device pixel ratio. A 600x400 chart with a 60-pixel legend at ratio 1 gives 600x460.
    const int legend = f.Find<TSweepLegend>("SweepLegend")->heightForWidth(shown.width());
    EXPECT_GT(legend, 0);
    EXPECT_EQ(picture.size(), QSize(shown.width(), shown.height() + legend) * f.sweep->devicePixelRatioF())
        << "the plot as shown over its whole legend";

    // Hidden from the list, a run's series are hidden and it leaves the axes.
    list->item(0)->setCheckState(Qt::Unchecked);
    // Unchecking the list item both hides run 1's mean series and clears its record's visible
    // flag, while run 2 stays visible.
    EXPECT_FALSE(mean1->isVisible());
    EXPECT_FALSE(f.sweep->Runs()[0].visible);
    EXPECT_TRUE(f.sweep->Runs()[1].visible);
    list->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(mean1->isVisible());

    // Clear empties the records, the list and the chart, and disables CSV saving because there is
    // nothing left to save.
    f.Find<QPushButton>("BtnSweepClear")->click();
    EXPECT_TRUE(f.sweep->Runs().empty());
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(f.Series().isEmpty());
    EXPECT_FALSE(f.Find<QPushButton>("BtnSweepSaveCsv")->isEnabled());
    // The harness collects every error box shown; this run must have shown none.
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());
}

TEST(SweepWindow, NoAnswerYesNoRun)
{
    SweepFixture f;
    // Replaces the fixture's hook so that Start's question is answered No. Clearing the log first
    // means any frame that appears later proves a run began.
    SetMessageFormHook([](TMessageForm&) { return MessageButtonAnswer(TMessageButton::No); });
    f.h.sim.ClearFrames();
    f.Plan(1000, 2000, 2);
    f.Start();
    // Gives any queued start 50 ms to send something before the log is checked.
    QTest::qWait(50);
    EXPECT_FALSE(f.sweep->Running());
    EXPECT_TRUE(f.h.Frames().empty());
}

TEST(SweepWindow, ThePollPausesDuringARunAndResumesAfter)
{
    SweepFixture f;
    // Showing the status page starts the poll; ten frames prove it is running before the sweep
    // starts.
    f.h.ShowPage(f.w.findChild<QWidget*>(QStringLiteral("TabDrvStatus")));
    ASSERT_TRUE(f.h.sim.WaitForFrames(10, kDeadlineMs));
    // Slow acceleration, a 100 ms settle and three samples per step make the run cover a stretch
    // in which poll frames would otherwise be sent.
    f.Plan(1000, 3000, 3, 800, 100, 3);
    f.Start();
    ASSERT_TRUE(f.WaitEnded());
    // The log size at the end of the run; ten more frames afterwards show the poll has resumed.
    const std::size_t ended = f.h.Frames().size();
    // Poll cycles read 182 and 207; a sweep never does.
    const ModuleCommand get182 = Frame(kCmdGetParameter, kParMicroStep, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.h.Frames().size() >= ended + 10; }, kDeadlineMs))
        << "the poll goes on after the run";
    const auto frames = f.h.Frames();
    // The run spans from the first rotate to the first Stop after it. No micro-step read may fall
    // in that span, and at least one must follow the Stop.
    const auto firstRotate = std::find_if(frames.begin(), frames.end(), [](const ModuleCommand& c) { return c[1] == kCmdRotate; });
    ASSERT_NE(firstRotate, frames.end());
    const auto stop = std::find_if(firstRotate, frames.end(), [](const ModuleCommand& c) { return c[1] == kCmdStop; });
    ASSERT_NE(stop, frames.end());
    // The message dumps the frames of the run, Stop included, when a poll frame slipped in.
    EXPECT_EQ(std::find(firstRotate, stop, get182), stop) << "no poll frames during the run\n" << Hex({firstRotate, stop + 1}).toStdString();
    EXPECT_NE(std::find(stop, frames.end(), get182), frames.end()) << "poll frames after it";
}

// File > Record status... running when a sweep starts: the recording goes
// on through the sweep, its rows pausing with the poll and coming again after it.
TEST(SweepWindow, ARecordingGoesOnThroughASweep)
{
    SweepFixture f;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("status.csv"));
    // The hook hands the record action a file, so recording starts without a dialog; the Graph
    // page is shown because it carries the recording label.
    TFileDialog::SetHook([&](const TFileDialog&) { return std::optional<QString>(file); });
    f.h.ShowPage(f.w.findChild<QWidget*>(QStringLiteral("TabGraph")));
    f.w.findChild<QAction*>(QStringLiteral("ItemFileRecord"))->trigger();
    TFileDialog::SetHook({});
    const TStatusRecorder& recorder = f.w.StatusRecorder();
    // At least two rows before the sweep prove that rows were arriving while the poll ran.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.Recording() && recorder.Rows() >= 2; }, kDeadlineMs));
    f.Plan(1000, 3000, 3, 800, 100, 3);
    f.Start();
    ASSERT_TRUE(f.WaitEnded());
    EXPECT_TRUE(recorder.Recording()) << "the sweep ended the recording";
    EXPECT_TRUE(f.w.findChild<QAction*>(QStringLiteral("ItemFileRecord"))->isChecked());
    EXPECT_TRUE(f.w.findChild<QLabel*>(QStringLiteral("LblGraphRecording"))->isVisibleTo(f.w.findChild<QWidget*>(QStringLiteral("TabGraph"))));
    // The row count at the end of the sweep; two more rows after it show that recording resumed
    // with the poll.
    const qint64 after = recorder.Rows();
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.Rows() >= after + 2; }, kDeadlineMs)) << "rows come again after the sweep";
    // Triggering the item stops the recording only while one is running, so it is triggered only
    // in that case.
    if (recorder.Recording()) {  // else the click would open the dialog
        f.w.findChild<QAction*>(QStringLiteral("ItemFileRecord"))->trigger();
        EXPECT_FALSE(recorder.Recording());
    }
}

// The window can be made as small as a 1366x768 screen at scale 2 leaves
// (683x384 logical pixels, less a frame): the plot gives way, the inputs scroll.
TEST(SweepWindow, FitsASmallScreenAtAHighScale)
{
    SweepFixture f;
    // The larger of the size hint and the set minimum, taken in each direction, is the smallest
    // size the window can be given.
    const QSize minimum = f.sweep->minimumSizeHint().expandedTo(f.sweep->minimumSize());
    // 1366/2 = 683 and 768/2 = 384 logical pixels. Twenty pixels are kept back for the frame's
    // sides, and forty for its title and edges.
    EXPECT_LE(minimum.width(), 683 - 20);
    EXPECT_LE(minimum.height(), 384 - 40);
}

namespace {

// Pixels of `picture`'s top `height` rows within a small distance of `colour`.
int PixelsOf(const QImage& picture, const QColor& colour, int height)
{
    // Counts pixels whose red, green and blue differences add up to less than 40; alpha is
    // ignored. For a colour of (200,0,0), a pixel of (190,10,5) differs by 25 and is counted. Only
    // the top rows are scanned, so the legend below the chart can be left out.
    int n = 0;
    for (int y = 0; y < std::min(height, picture.height()); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // The comparison's bool adds 1 or 0 to the count.
            n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                         std::abs(c.blue() - colour.blue()) < 40;
        }
    return n;
}

} // namespace

// Twelve runs, told apart by their settings: the legend keeps every text
// whole, in rows that wrap, and the saved picture names them all; on a
// small screen at a high scale the legend scrolls and the plot keeps its room.
TEST(SweepWindow, TwelveRunsStayReadableInTheLegend)
{
    SweepFixture f;
    // A roomy size first, so the legend's columns can wrap with everything in view.
    f.sweep->resize(980, 560);
    // Each run gets different settings. Run 1 is LWT -59, SFILT off, CS 20; run 2 is LWT -54, on,
    // CS 21; so no two labels match.
    for (int run = 1; run <= kSweepDistinctRuns; ++run)
        f.RunWith(run * 5 - 64, run % 2 == 0, run + 19, 1000, 2000, 2);
    auto* legend = f.Find<TSweepLegend>("SweepLegend");
    auto* list = f.Find<QListWidget>("ListSweepRuns");
    auto* chart = f.Find<QChartView>("ChartViewSweep");
    ASSERT_EQ(legend->Entries().size(), std::size_t(kSweepDistinctRuns));
    // Checks that every entry's text matches the list, fits its text rect, lies inside the legend,
    // and overlaps no earlier entry, and that the chart keeps at least its minimum height. Each
    // pair is checked once, with j < i.
    const auto allWhole = [&](const char* where) {
        const QFontMetrics metrics(legend->font());
        for (int i = 0; i < kSweepDistinctRuns; ++i) {
            const QString text = legend->Entries()[std::size_t(i)].text;
            EXPECT_EQ(text, list->item(i)->text()) << where;
            EXPECT_LE(metrics.horizontalAdvance(text), legend->TextRect(i, legend->width()).width())
                << where << ": " << text.toStdString();
            EXPECT_TRUE(legend->rect().contains(legend->EntryRect(i, legend->width()))) << where << " " << i;
            for (int j = 0; j < i; ++j)
                EXPECT_FALSE(legend->EntryRect(i, legend->width()).intersects(legend->EntryRect(j, legend->width())))
                    << where << ": entries " << j + 1 << " and " << i + 1;
        }
        EXPECT_GE(chart->height(), chart->minimumHeight()) << where;
    };
    allWhole("roomy");
    EXPECT_GT(legend->Grid(legend->width()).columns, 1) << "the rows wrap into columns";
    // A visible region as tall as the legend means the scroll area clips none of it.
    EXPECT_EQ(legend->visibleRegion().boundingRect().height(), legend->height()) << "all in view";

    // A click on an entry hides its run, as its check box does.
    QTest::mouseClick(legend, Qt::LeftButton, {}, legend->TextRect(4, legend->width()).center());
    // Item 4 is the fifth run; a click on its legend text must uncheck it in the list and hide it
    // in both the legend and the records.
    EXPECT_EQ(list->item(4)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(legend->Entries()[4].shown);
    EXPECT_FALSE(f.sweep->Runs()[4].visible);

    // 1366x768 at scale 2, less a frame.
    f.sweep->resize(683 - 10, 384 - 30);
    // Lets the layout settle after the resize before the sizes are read.
    QTest::qWait(50);
    allWhole("small");
    // The legend is now taller than its visible part, so the rest has to be reached by scrolling.
    EXPECT_GT(legend->height(), legend->visibleRegion().boundingRect().height()) << "the rest scrolls into view";
    const QImage picture = f.sweep->ChartPicture();
    // The picture holds the chart plus the whole legend at the chart's width, scrolled out or not,
    // in device pixels rounded.
    EXPECT_EQ(picture.height(), qRound((chart->height() + legend->heightForWidth(chart->width())) * picture.devicePixelRatio()));
}

// Steps = 1 measures one velocity, From = To measures one velocity again and
// again: the plot shows a mark either way, as the saved picture does.
TEST(SweepWindow, OneVelocityDrawsItsMark)
{
    const struct {
        const char* name;
        int from, to, steps;
    } cases[] = {{"Steps = 1", 2000, 20000, 1}, {"From = To", 3000, 3000, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SweepFixture f;
        f.Plan(c.from, c.to, c.steps);
        f.Start();
        ASSERT_TRUE(f.WaitEnded());
        ASSERT_EQ(f.sweep->Runs().size(), 1u);
        ASSERT_EQ(f.sweep->Runs()[0].rows.size(), std::size_t(c.steps));
        // A single velocity makes Start ask in the singular, naming From.
        EXPECT_EQ(f.questions.back(), QStringLiteral("The motor will turn at a velocity of %1. Start?").arg(c.from));
        const QImage picture = f.sweep->ChartPicture();
        // The chart's height in device pixels, so the pixel count covers the plot and leaves out
        // the legend drawn beneath it.
        const int chartRows = qRound(f.Find<QChartView>("ChartViewSweep")->height() * picture.devicePixelRatio());
        // Two dots of 7 pixels across, the mean's and ampTrim's, less their rims.
        EXPECT_GE(PixelsOf(picture, SweepRunStyle(1).colour, chartRows), 40);
    }
}

namespace {

// The ways out of a run, each taken while the settle wait of the second
// velocity runs (inside a board action) or between two steps (at the top).
enum class Way { Cancel, SweepWindowClose, MainWindowClose, InterfaceClose };
enum class When { InTheSettleWait, BetweenSteps };

// Takes one of the four ways out: the Cancel button, closing either window, or Interface > Close,
// which closes the port.
void TakeWayOut(SweepFixture& f, Way way)
{
    switch (way) {
    case Way::Cancel:
        f.Find<QPushButton>("BtnSweepCancel")->click();
        break;
    case Way::SweepWindowClose:
        f.sweep->close();
        break;
    case Way::MainWindowClose:
        f.w.close();
        break;
    case Way::InterfaceClose:
        f.w.findChild<QAction*>(QStringLiteral("ItemInterfaceClose"))->trigger();
        break;
    }
}

} // namespace

TEST(SweepWindow, EveryWayOutStopsTheMotorFirst)
{
    const struct {
        const char* name;
        Way way;
        When when;
    } cases[] = {
        {"Cancel in the settle wait", Way::Cancel, When::InTheSettleWait},
        {"Cancel between steps", Way::Cancel, When::BetweenSteps},
        {"sweep window closed in the settle wait", Way::SweepWindowClose, When::InTheSettleWait},
        {"sweep window closed between steps", Way::SweepWindowClose, When::BetweenSteps},
        {"main window closed in the settle wait", Way::MainWindowClose, When::InTheSettleWait},
        {"main window closed between steps", Way::MainWindowClose, When::BetweenSteps},
        {"Interface > Close in the settle wait", Way::InterfaceClose, When::InTheSettleWait},
        {"Interface > Close between steps", Way::InterfaceClose, When::BetweenSteps},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SweepFixture f;
        // An acceleration unlike Plan's default, so the closing acceleration write proves it was
        // the run's own.
        const int acceleration = 1200;
        // Fifty steps 1000 apart, from 1000 to 50000, make a long run that the way out cuts short.
        // The settle wait is 400 ms only in the settle-wait cases.
        f.Plan(1000, 50000, 50, acceleration, c.when == When::InTheSettleWait ? 400 : 0, 2);
        QTimer poke;
        if (c.when == When::InTheSettleWait) {
            // Timers fire inside the step's wait: once the second rotate is in.
            QObject::connect(&poke, &QTimer::timeout, [&] {
                const auto frames = f.h.Frames();
                if (std::count_if(frames.begin(), frames.end(), [](const ModuleCommand& m) { return m[1] == kCmdRotate; }) >= 2) {
                    poke.stop();
                    TakeWayOut(f, c.way);
                }
            });
            poke.start(5);
        }
        f.Start();
        if (c.when == When::BetweenSteps) {
            // The test's own code runs only between board actions.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !f.sweep->Runs().empty() && !f.sweep->Runs().back().rows.empty(); }, kDeadlineMs));
            ASSERT_TRUE(f.sweep->Running());
            TakeWayOut(f, c.way);
        }
        ASSERT_TRUE(f.WaitEnded());
        if (c.way == Way::MainWindowClose) {
            // Closing the main window also ends the run; the test waits until it has hidden.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !f.w.isVisible(); }, kDeadlineMs)) << "the window closes";
        }
        // Gives late frames 100 ms to arrive, so the tail compared really is the last one sent.
        QTest::qWait(100);
        const auto frames = f.h.Frames();
        EXPECT_EQ(Hex(Tail(frames, 2)).toStdString(), Hex(StopFrames(acceleration)).toStdString()) << "the last frames are Stop's";
        // Fewer than fifty rows shows the run was cut short, not finished.
        EXPECT_LT(f.sweep->Runs().back().rows.size(), 50u);
        // Only Interface > Close closes the port, and only after the Stop; the main-window case
        // leaves the port unchecked.
        if (c.way == Way::InterfaceClose) {
            EXPECT_FALSE(f.w.Board().IsOpen()) << "the port closes once the motor has stopped";
        } else if (c.way != Way::MainWindowClose) {
            EXPECT_TRUE(f.w.Board().IsOpen());
        }
        EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());
    }
}

TEST(SweepWindow, AModuleThatStopsAnsweringEndsTheRunWithOneBox)
{
    SweepFixture f;
    f.Plan(1000, 50000, 50, 800, 0, 2);
    f.Start();
    // The module falls silent after the first row is in, so the failure lands in the middle of the
    // run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.sweep->Runs().empty() && !f.sweep->Runs().back().rows.empty(); }, kDeadlineMs));
    f.h.sim.SetSilent(true);
    ASSERT_TRUE(f.WaitEnded());
    // Exactly one box, with this text, for the whole failed run.
    EXPECT_EQ(WindowHarness::ErrorBoxes(), std::vector<QString>{QStringLiteral("The board does not respond!")});
    EXPECT_TRUE(f.Find<QPushButton>("BtnSweepStart")->isEnabled()) << "a new run may start";
}

TEST(SweepWindow, AnUnansweredLastStopIsSentAndSaidToBeAFailure)
{
    SweepFixture f;
    f.Plan(1000, 3000, 3, 800, 300, 2);
    // Once the last velocity is commanded, the next deceleration write (the
    // last stop's) goes unanswered.
    QTimer poke;
    QObject::connect(&poke, &QTimer::timeout, [&] {
        const auto frames = f.h.Frames();
        // Three rotates in a three-step plan means the last velocity, 3000, has been sent. The
        // next acceleration write, the final stop's, then goes unanswered.
        if (std::count_if(frames.begin(), frames.end(), [](const ModuleCommand& m) { return m[1] == kCmdRotate; }) == 3) {
            poke.stop();
            f.h.sim.DropReplyTo(kCmdSetParameter, kParAcceleration);
        }
    });
    poke.start(5);
    f.Start();
    ASSERT_TRUE(f.WaitEnded());
    const auto frames = f.h.Frames();
    ASSERT_GE(frames.size(), 2u);
    // Byte 1 of a frame holds its command and byte 2 its parameter, so the second-to-last frame is
    // the acceleration write.
    EXPECT_EQ(frames[frames.size() - 2][1], kCmdSetParameter);
    EXPECT_EQ(frames[frames.size() - 2][2], kParAcceleration);
    EXPECT_EQ(frames.back()[1], kCmdStop) << "the stop went out after the unanswered write";
    EXPECT_EQ(WindowHarness::ErrorBoxes(), std::vector<QString>{QStringLiteral("The board does not respond!")});
    // The time-left label tells a run ended by a failure apart from "Done".
    EXPECT_EQ(f.Find<QLabel>("LblSweepTimeLeft")->text(), QStringLiteral("Stopped after a failure"));
}

TEST(SweepWindow, AnUnplugEndsTheRunWithTheOneUnplugMessage)
{
    const struct {
        const char* name;
        int settleMs;  // the unplug lands in the settle wait, or while a read waits
    } cases[] = {{"in the settle wait", 400}, {"while a read waits", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SweepFixture f;
        f.Plan(1000, 50000, 50, 800, c.settleMs, 2);
        // With no settle wait, the amp-trim read is held unanswered, so the unplug lands while a
        // read is waiting.
        if (c.settleMs == 0)
            f.h.sim.HoldReplyTo(kCmdGetParameter, kParAmpTrim);
        QTimer poke;
        QObject::connect(&poke, &QTimer::timeout, [&] {
            const auto frames = f.h.Frames();
            const bool rotating = std::any_of(frames.begin(), frames.end(),
                                              [](const ModuleCommand& m) { return m[1] == kCmdRotate; });
            // Unplugs once the motor has been told to rotate: at once in the settle case,
            // otherwise only when a reply is being held.
            if (rotating && (c.settleMs > 0 || f.h.sim.WaitReplyHeld(0))) {
                poke.stop();
                f.h.sim.ClosePeer();
            }
        });
        poke.start(5);
        f.Start();
        ASSERT_TRUE(f.WaitEnded());
        // The fixture's message hook keeps every message: Start's question, then the unplug's.
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.questions.size() >= 2; }, kDeadlineMs));
        QTest::qWait(100);
        // After 100 ms more, still only two messages: Start's question and one unplug notice.
        ASSERT_EQ(f.questions.size(), 2u);
        EXPECT_EQ(f.questions[1], QStringLiteral("The module on %1 was unplugged.").arg(f.h.sim.DevicePath()));
        EXPECT_TRUE(WindowHarness::ErrorBoxes().empty()) << "no second box";
        EXPECT_FALSE(f.w.Board().IsOpen());
        // With the port closed, Start stays disabled.
        EXPECT_FALSE(f.Find<QPushButton>("BtnSweepStart")->isEnabled()) << "nothing to sweep on";
    }
}

TEST(SweepWindow, MarksStayApartAndWholeAndTicksStayRound)
{
    SweepFixture f;
    // Run after run over ranges of different sizes: the tick count must not drift.
    f.RunWith(0, false, 16, 1000, 3000, 3);
    f.RunWith(6, false, 16, 2000, 40000, 3);
    f.RunWith(6, false, 16, 2000, 40000, 3);
    const QChart* chart = f.Find<QChartView>("ChartViewSweep")->chart();
    auto* velocity = qobject_cast<QValueAxis*>(chart->axes(Qt::Horizontal).value(0));
    ASSERT_NE(velocity, nullptr);
    EXPECT_EQ(velocity->tickType(), QValueAxis::TicksDynamic);
    // The tick anchor falls on a multiple of 1000.
    EXPECT_DOUBLE_EQ(std::fmod(velocity->tickAnchor(), 1000.0), 0.0) << "ticks on round velocities";
    // From the anchor to the maximum there are at least three intervals. With anchor 0, interval
    // 10000 and max 42000, that is 4.2.
    EXPECT_GE((velocity->max() - velocity->tickAnchor()) / velocity->tickInterval(), 3.0) << "a handful of ticks";
    EXPECT_LT(velocity->min(), 2000.0) << "the first velocity's mark is drawn whole";
    EXPECT_GT(velocity->max(), 40000.0) << "the last velocity's mark is drawn whole";
    for (QAbstractAxis* axis : chart->axes(Qt::Vertical)) {
        auto* value = qobject_cast<QValueAxis*>(axis);
        ASSERT_NE(value, nullptr);
        // Each vertical axis starts below 0, so a mark at 0 is drawn whole, and its ticks are
        // anchored at 0.
        EXPECT_LT(value->min(), 0.0) << "marks at 0 are drawn whole";
        EXPECT_DOUBLE_EQ(value->tickAnchor(), 0.0);
    }
    // Marks of different runs on the same velocities: hollow, and not the same size and shape.
    std::vector<QScatterSeries*> marks;
    for (QAbstractSeries* s : f.Series())
        if (auto* scatter = qobject_cast<QScatterSeries*>(s))
            marks.push_back(scatter);
    // One scatter series per run: three.
    ASSERT_EQ(marks.size(), 3u);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i]->color().alpha(), 0) << "run " << i + 1 << ": filled marks hide the ones below";
        if (i + 1 < marks.size()) {
            // The smaller of two runs' marks, corners and pen included, lies inside the larger one's ring.
            const double pen = std::max(marks[i]->pen().widthF(), marks[i + 1]->pen().widthF());
            const double large = std::max(marks[i]->markerSize(), marks[i + 1]->markerSize());
            const double small = std::min(marks[i]->markerSize(), marks[i + 1]->markerSize());
            // The smaller mark's diagonal, pen included, must fit inside the larger mark less its
            // pen. With sizes 7 and 16 and pen 1: 8 × 1.414 = 11.3 < 15.
            EXPECT_LT((small + pen) * std::sqrt(2.0), large - pen) << "runs " << i + 1 << " and " << i + 2;
        }
        // No two runs may share both size and shape.
        for (std::size_t j = i + 1; j < marks.size(); ++j)
            EXPECT_FALSE(marks[i]->markerSize() == marks[j]->markerSize() &&
                         marks[i]->markerShape() == marks[j]->markerShape())
                << "runs " << i + 1 << " and " << j + 1;
    }
}

// Unplugged while a sweep turns the motor, the module cannot be sent its
// Stop; chosen again, that port is sent the Stop before anything else, and
// the window says so once.
TEST(SweepWindow, TheStopAnUnplugHeldBackGoesOutFirstOnReconnecting)
{
    // Unconnected at first; the test connects through a port link of its own.
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    std::vector<QString> messages;
    SetMessageFormHook([&](TMessageForm& form) {
        messages.push_back(form.Message->text());
        return MessageButtonAnswer(TMessageButton::Yes);
    });
    QTemporaryDir dir;
    // A link in the temporary directory that the simulator points at its device, so the port can
    // be chosen again under the same name.
    const QString link = dir.filePath(QStringLiteral("bench-tty"));
    ASSERT_TRUE(h.sim.CreateLink(link));
    // Adds the link to the port menu as an action; triggering it opens that port.
    QAction* port = w.AddPortPath(link);
    port->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Board().IsOpen() && !w.Actions().Busy(); }, kDeadlineMs));

    w.findChild<QAction*>(QStringLiteral("ItemToolsSweep"))->trigger();
    auto* sweep = w.findChild<TSweepWindow*>(QStringLiteral("SweepWindow"));
    ASSERT_NE(sweep, nullptr);
    const int acceleration = 1500;
    // A 60000 ms settle keeps the motor turning inside a step's wait well past the unplug, and
    // 1500 marks the Stop's acceleration write as this run's.
    const std::pair<const char*, int> plan[] = {{"EditSweepFrom", 1000}, {"EditSweepTo", 9000}, {"EditSweepSteps", 5},
                                                {"EditSweepAcceleration", acceleration}, {"EditSweepSettle", 60000},
                                                {"EditSweepSamples", 2}};
    for (const auto& [name, value] : plan)
        sweep->findChild<TSpinEdit*>(QString::fromLatin1(name))->SetValue(value);
    // Timers fire inside the step's settle wait: the unplug comes there.
    QTimer poke;
    QObject::connect(&poke, &QTimer::timeout, [&] {
        // A nonzero velocity, with the board busy but no exchange in flight, means the settle wait
        // is running. The unplug is made there, once.
        if (w.Board().ActualVelocity() != 0 && w.Board().Busy() && !w.Board().Exchange().Busy()) {
            poke.stop();
            h.sim.ClosePeer();
        }
    });
    poke.start(5);
    sweep->findChild<QPushButton*>(QStringLiteral("BtnSweepStart"))->click();
    // The run has ended and the port has closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sweep->Running() && !w.Board().IsOpen(); }, kDeadlineMs));

    // Plugged in again under the same name.
    ASSERT_TRUE(h.sim.Start());
    ASSERT_TRUE(h.sim.CreateLink(link));
    h.sim.ClearFrames();
    port->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Board().IsOpen() && !w.Actions().Busy(); }, kDeadlineMs));
    QTest::qWait(100);
    const auto frames = h.Frames();
    ASSERT_GE(frames.size(), 3u);
    // The held-back Stop, with the run's 1500, must be the first two frames on reconnecting,
    // before the connect's own reads.
    EXPECT_EQ(Hex({frames[0], frames[1]}).toStdString(), Hex(StopFrames(acceleration)).toStdString()) << "the Stop first";
    EXPECT_EQ(frames[2], Frame(kCmdGetParameter, 160, 0)) << "then the connect's reads";
    const QString said = QStringLiteral("The sweep had left the motor on %1 turning when it was unplugged; it has "
                                        "been stopped now.")
                             .arg(link);
    // The notice names the link, and appears exactly once.
    ASSERT_EQ(std::count(messages.begin(), messages.end(), said), 1) << "said once";

    // Once only: the next connect sends no Stop.
    w.findChild<QAction*>(QStringLiteral("ItemInterfaceClose"))->trigger();
    // Waits until the port is closed before clearing the log and connecting again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Board().IsOpen(); }, kDeadlineMs));
    h.sim.ClearFrames();
    port->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Board().IsOpen() && !w.Actions().Busy(); }, kDeadlineMs));
    ASSERT_FALSE(h.Frames().empty());
    // This time the connect's read comes first: the held-back Stop was sent only once.
    EXPECT_EQ(h.Frames().front(), Frame(kCmdGetParameter, 160, 0));
    EXPECT_EQ(std::count(messages.begin(), messages.end(), said), 1);
    // The hook captures the local messages vector by reference, so it is removed before that
    // vector goes out of scope.
    SetMessageFormHook(nullptr);
}
