// Tools > Frames... on the offscreen platform against the simulated module:
// the rows of a Get, a failed exchange and noise; the bound on what is kept;
// the direct command through the queue while the poll runs; the filter, the
// pause, copy and the CSV; every field's label its buddy.

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/frames/FrameModel.h"
#include "app/frames/FrameWindow.h"
#include "board/Board.h"
#include "app/BoardActions.h"
#include "link/ModuleParameters.h"
#include "support/WindowHarness.h"
#include "toolkit/TSpinEdit.h"
#include "toolkit/TStaticText.h"

namespace {

// The upper bound for every wait on the simulated module. Each wait returns as soon as its
// condition holds.
constexpr int kDeadlineMs = 30000;

// Opens the frames window through its menu action and finds it by object name. It clears the model
// at once, so each test counts only the rows it makes. w refers into h, so h must stay declared
// before w.
struct FramesFixture {
    WindowHarness h;
    TFormEval953Main& w = *h.window;
    TFrameWindow* frames = nullptr;

    FramesFixture()
    {
        Find<QAction>(w, "ItemToolsFrames")->trigger();
        frames = Find<TFrameWindow>(w, "FrameWindow");
        frames->Model().Clear();
    }

    // The cells of a shown row.
    QString Cell(int row, TFrameColumn column) const
    {
        // Reads from the view the table shows, not from the model, so filters and hidden polls
        // apply to what a test sees.
        return frames->Shown().index(row, static_cast<int>(column)).data().toString();
    }
    int Rows() const { return frames->Shown().rowCount(); }
    // Shows the page, presses its button and waits until the board's actions are idle. An ASSERT
    // inside a void helper returns only from the helper, so the test goes on after a timeout.
    void Get(const char* page, const char* button)
    {
        h.ShowPage(Find<QWidget>(w, page));
        h.Click(Find<QPushButton>(w, button));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Actions().Busy(); }, kDeadlineMs));
    }
};

TEST(FrameWindow, RowsOfAGetOfNoiseAndOfAFailedExchange)
{
    FramesFixture f;
    EXPECT_TRUE(f.frames->isVisible());
    EXPECT_TRUE(f.frames->Listening());
    // Three gets make the seven rows checked below: the DrvCtrl1 get, then the load-watch get with
    // noise set before its replies, then the amp-trim get with the module silent.
    f.Get("TabDrvCtrl1", "BtnDrvCtrlGet");
    f.h.sim.SetNoiseBeforeReplies(QByteArray("\x55\x55", 2));
    f.Get("TabLwsConf", "BtnLWSConfGet");
    f.h.sim.SetNoiseBeforeReplies({});
    f.h.sim.SetSilent(true);
    f.Get("TabAmpTrim", "BtnAmpTrimGet");
    // Rows come in batches, not one by one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.Rows() == 7; }, kDeadlineMs)) << f.Rows();

    // The last seven frames the simulator received must match the rows' request cells in order, so
    // rows keep their sending order.
    const std::vector<ModuleCommand> sent = f.h.sim.Frames();
    ASSERT_GE(sent.size(), 7u);
    const char* parameters[] = {"160 Intpol", "161 DEdge", "140 MStepRes", "173 SFilt", "174 LWThreshold", "6 CS",
                                "168 ATIMin"};
    for (int row = 0; row < 7; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(f.Cell(row, TFrameColumn::Command), QStringLiteral("get"));
        EXPECT_EQ(f.Cell(row, TFrameColumn::Parameter), QLatin1String(parameters[row]));
        EXPECT_EQ(f.Cell(row, TFrameColumn::Request), FrameHex(sent[sent.size() - 7 + std::size_t(row)].data()));
    }
    EXPECT_EQ(f.Cell(0, TFrameColumn::Status), QStringLiteral("100"));
    // A reply cell holds the whole frame as nine space-separated hex bytes.
    EXPECT_EQ(f.Cell(0, TFrameColumn::Reply).split(u' ').size(), 9);
    EXPECT_EQ(f.Cell(0, TFrameColumn::Note), QString());
    EXPECT_EQ(f.Cell(4, TFrameColumn::Note), QStringLiteral("2 bytes of noise skipped"));
    // Skipping the noise does not spoil the reply: the value read is still the simulator's own.
    EXPECT_EQ(f.Cell(4, TFrameColumn::Value), QString::number(f.h.sim.Parameter(kParLwThreshold)));
    EXPECT_EQ(f.Cell(6, TFrameColumn::Reply), QString());
    EXPECT_EQ(f.Cell(6, TFrameColumn::Status), QString());
    EXPECT_EQ(f.Cell(6, TFrameColumn::Note), QStringLiteral("no reply"));
    // The silent module's row lasts at least 1200 ms before it ends with no reply.
    EXPECT_GE(f.Cell(6, TFrameColumn::Duration).toDouble(), 1200.0);
    EXPECT_LE(f.Cell(0, TFrameColumn::Time).toDouble(), f.Cell(6, TFrameColumn::Time).toDouble());
    // Recording frames does not replace the usual error box: the one failed exchange still raises
    // exactly one.
    EXPECT_EQ(WindowHarness::ErrorBoxes().size(), 1u) << "the failure is shown as always";
}

// With a capacity of 100000, 60000 rows plus 60000 more leave 20000 as the oldest and 119999 as
// the newest. Then 250000 more arrive without a flush. The held count stays at or under 200000.
// After the flush the newest is 120000 + 250000 − 1 = 369999 and the oldest is 369999 − 99999 =
// 270000.
TEST(FrameWindow, KeepsTheLastHundredThousand)
{
    FramesFixture f;
    TFrameModel& model = f.frames->Model();
    ASSERT_EQ(model.Capacity(), 100000u);
    const auto append = [&](int from, int count) {
        for (int i = from; i < from + count; ++i) {
            TFrameExchange e;
            e.sentUs = i;
            // Every row is the same get, so only sentUs tells the rows apart.
            e.request = BuildModuleCommand(1, kCmdGetParameter, 206, 0, 0);
            model.Append(e);
        }
    };
    append(0, 60000);
    model.Flush();
    append(60000, 60000);  // the oldest 20000 make room
    model.Flush();
    EXPECT_EQ(model.rowCount(), 100000);
    EXPECT_EQ(f.Rows(), 100000);
    EXPECT_EQ(model.Exchange(0).sentUs, 20000);
    EXPECT_EQ(model.Exchange(99999).sentUs, 119999);
    // More than is kept, held without a batch: only the last ones stay.
    append(120000, 250000);
    EXPECT_LE(model.Held(), 200000u);
    model.Flush();
    EXPECT_EQ(model.rowCount(), 100000);
    EXPECT_EQ(model.Exchange(0).sentUs, 270000);
    // The shown view, unfiltered here, ends on the same newest exchange as the model.
    EXPECT_EQ(f.frames->Shown().Exchange(99999).sentUs, 369999);
}

TEST(FrameWindow, TheDirectCommandGoesThroughTheQueueWhileThePollRuns)
{
    FramesFixture f;
    // One poll cycle is counted for each get of kParLwTstPin the simulator received; the test
    // waits for three cycles first.
    f.h.ShowPage(Find<QWidget>(f.w, "TabDrvStatus"));
    const auto cycles = [&] {
        int n = 0;
        for (const ModuleCommand& frame : f.h.sim.Frames())
            n += frame == Frame(kCmdGetParameter, kParLwTstPin, 0) ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return cycles() >= 3; }, kDeadlineMs));
    // The field's value is kept so the test can later prove that the direct set changed no page
    // field.
    const std::int64_t lwtShown = Find<TSpinEdit>(f.w, "EditLWSConfLWT")->Value();

    Find<QComboBox>(f.w, "CbFramesCommand")->setEditText(QStringLiteral("set"));
    Find<QLineEdit>(f.w, "EditFramesType")->setText(QStringLiteral("LWThreshold"));
    Find<QLineEdit>(f.w, "EditFramesValue")->setText(QStringLiteral("-3"));
    // The type is given by name and the value as -3. The awaited reply shows them as 174 and
    // 0xFFFFFFFD.
    f.h.Click(Find<QPushButton>(f.w, "BtnFramesSend"));
    TStaticText* reply = Find<TStaticText>(f.w, "StaticFramesReply");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return reply->text() == QStringLiteral("set 174 LWThreshold: -3 (0xFFFFFFFD), status 100"); },
        kDeadlineMs))
        << reply->text().toStdString();
    const int atReply = cycles();
    // The poll must keep running after the direct command, shown by three more cycles.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cycles() >= atReply + 3; }, kDeadlineMs)) << "the poll goes on";

    // Between two cycles, never inside one.
    const std::vector<ModuleCommand> frames = f.h.sim.Frames();
    const ModuleCommand set = Frame(kCmdSetParameter, kParLwThreshold, -3);
    const auto at = std::find(frames.begin(), frames.end(), set);
    ASSERT_NE(at, frames.end());
    // The set went out exactly once. Its neighbours are the poll's LwTstPin get just before and
    // its AmpTrim get just after.
    EXPECT_EQ(std::count(frames.begin(), frames.end(), set), 1);
    ASSERT_NE(at, frames.begin());
    EXPECT_EQ(*(at - 1), Frame(kCmdGetParameter, kParLwTstPin, 0));
    ASSERT_NE(at + 1, frames.end());
    EXPECT_EQ(*(at + 1), Frame(kCmdGetParameter, kParAmpTrim, 0));
    EXPECT_EQ(f.h.sim.Parameter(kParLwThreshold), -3);
    EXPECT_EQ(Find<TSpinEdit>(f.w, "EditLWSConfLWT")->Value(), lwtShown) << "no page field changes";

    // Its row, among the polls; hidden polls leave it alone.
    f.frames->Model().Flush();
    Find<QCheckBox>(f.w, "CheckFramesHidePolls")->setChecked(true);
    ASSERT_EQ(f.Rows(), 1);
    EXPECT_EQ(f.Cell(0, TFrameColumn::Command), QStringLiteral("set"));
    EXPECT_EQ(f.Cell(0, TFrameColumn::Value), QStringLiteral("-3"));

    // A value no frame can carry is refused before anything is queued.
    const std::size_t before = f.h.sim.Frames().size();
    f.h.ShowPage(Find<QWidget>(f.w, "TabDrvCtrl1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.w.Actions().Busy(); }, kDeadlineMs));
    const std::size_t idle = f.h.sim.Frames().size();
    Find<QLineEdit>(f.w, "EditFramesValue")->setText(QStringLiteral("2147483648"));
    f.h.Click(Find<QPushButton>(f.w, "BtnFramesSend"));
    // The 50 ms wait gives a wrongly queued frame time to reach the simulator before the count is
    // compared.
    QTest::qWait(50);
    EXPECT_GE(idle, before);
    EXPECT_EQ(f.h.sim.Frames().size(), idle);
    // 2147483648 is one past INT32_MAX. The refusal text lands in the reply field.
    EXPECT_TRUE(reply->text().startsWith(QStringLiteral("the value must be"))) << reply->text().toStdString();
}

TEST(FrameWindow, FilterPauseCopyAndCsv)
{
    FramesFixture f;
    // The DrvCtrl1 get and set together make six rows, of which three are sets.
    f.Get("TabDrvCtrl1", "BtnDrvCtrlGet");
    f.h.Click(Find<QPushButton>(f.w, "BtnDrvCtrlSet"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.w.Actions().Busy(); }, kDeadlineMs));
    f.frames->Model().Flush();
    ASSERT_EQ(f.Rows(), 6);

    auto* command = Find<QComboBox>(f.w, "CbFramesFilterCommand");
    command->setCurrentIndex(command->findText(QStringLiteral("set")));
    // setCurrentIndex does not emit activated, which Qt sends only when a user chooses, so the
    // test emits it to apply the filter.
    emit command->activated(command->currentIndex());
    EXPECT_EQ(f.Rows(), 3);
    // The parameter filter matches a name without regard to case, and also a number such as 161;
    // each leaves one row.
    Find<QLineEdit>(f.w, "EditFramesFilterParameter")->setText(QStringLiteral("mstepres"));
    ASSERT_EQ(f.Rows(), 1);
    EXPECT_EQ(f.Cell(0, TFrameColumn::Parameter), QStringLiteral("140 MStepRes"));
    Find<QLineEdit>(f.w, "EditFramesFilterParameter")->setText(QStringLiteral("161"));
    EXPECT_EQ(f.Rows(), 1);

    // Copy: the titles, then the selected rows as shown.
    auto* table = Find<QTableView>(f.w, "TableFrames");
    table->selectAll();
    f.h.Click(Find<QPushButton>(f.w, "BtnFramesCopy"));
    // Copy gives one line of column titles, then one line per selected row in FrameRowText form.
    // Only one row is shown here.
    const QStringList lines = QGuiApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Time (ms)\tRequest\tReply\tCommand")));
    EXPECT_EQ(lines[1], FrameRowText(f.frames->Shown().Exchange(0)));

    // The CSV holds the rows shown, one per frame.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("frames.csv"));
    ASSERT_TRUE(f.frames->SaveCsv(file));
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The CSV holds only the shown rows: the header, then the filtered exchange's request and
    // reply rows.
    EXPECT_EQ(csv.readAll(), FrameCsvHeader() + FrameCsvRows(f.frames->Shown().Exchange(0)));

    // Paused, it does not listen; the rows stay.
    f.h.Click(Find<QPushButton>(f.w, "BtnFramesPause"));
    EXPECT_FALSE(f.frames->Listening());
    f.Get("TabDrvCtrl1", "BtnDrvCtrlGet");
    f.frames->Model().Flush();
    EXPECT_EQ(f.frames->Model().rowCount(), 6);
    f.h.Click(Find<QPushButton>(f.w, "BtnFramesPause"));
    EXPECT_TRUE(f.frames->Listening());
    // Closed, it does not listen either.
    f.frames->close();
    EXPECT_FALSE(f.frames->Listening());
    EXPECT_FALSE(f.w.Board().FrameTrace);
    f.h.Click(Find<QPushButton>(f.w, "BtnDrvCtrlGet"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.w.Actions().Busy(); }, kDeadlineMs));
    f.frames->Model().Flush();
    EXPECT_EQ(f.frames->Model().rowCount(), 6);
    f.h.Click(Find<QPushButton>(f.w, "BtnFramesClear"));
    EXPECT_EQ(f.frames->Model().rowCount(), 0);
}

TEST(FrameWindow, LabelsAreBuddiesAndControlsHaveNames)
{
    FramesFixture f;
    // Every label except the three status lines must have a buddy with an accessible name. Every
    // button and the table also need a name, and the reply field's name must be "Reply".
    for (QLabel* label : f.frames->findChildren<QLabel*>()) {
        const QString name = label->objectName();
        if (name == QLatin1String("LblFramesCount") || name == QLatin1String("LblFramesNote") ||
            name == QLatin1String("LblFramesReply"))
            continue;
        ASSERT_NE(label->buddy(), nullptr) << name.toStdString();
        EXPECT_FALSE(label->buddy()->accessibleName().isEmpty()) << name.toStdString();
    }
    for (QPushButton* button : f.frames->findChildren<QPushButton*>())
        EXPECT_FALSE(button->accessibleName().isEmpty()) << button->objectName().toStdString();
    EXPECT_FALSE(Find<QTableView>(f.w, "TableFrames")->accessibleName().isEmpty());
    EXPECT_EQ(Find<TStaticText>(f.w, "StaticFramesReply")->accessibleName(), QStringLiteral("Reply"));
    // Not connected: the direct command cannot be sent.
    f.h.window->BtnCloseClick();
    EXPECT_FALSE(Find<QPushButton>(f.w, "BtnFramesSend")->isEnabled());
}

} // namespace
