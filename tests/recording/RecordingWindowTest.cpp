// File > Record status... in the real window over the simulated module.

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "monitor/LiveHelpers.h"
#include "monitor/StatusCsv.h"
#include "monitor/StatusRecorder.h"
#include "recording/RecordingSupport.h"
#include "support/WindowHarness.h"
#include "toolkit/TFileDialog.h"
#include "toolkit/TStaticText.h"

namespace {

using Dialog = TFormEval953Main::Dialog;

// Answers the record dialog with the next name of a list (or Cancel).
class RecordAnswers
{
public:
    explicit RecordAnswers(std::vector<std::optional<QString>> answers) : answers_(std::move(answers))
    {
        TFileDialog::SetHook([this](const TFileDialog& dialog) -> std::optional<QString> {
            titles.push_back(dialog.Title());
            if (next_ >= answers_.size())
                return std::nullopt;
            return answers_[next_++];
        });
    }
    ~RecordAnswers() { TFileDialog::SetHook({}); }
    std::vector<QString> titles;

private:
    std::vector<std::optional<QString>> answers_;
    std::size_t next_ = 0;
};

class RecordingTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    WindowHarness h;
    TFormEval953Main& w = *h.window;
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    bool Recording() const
    {
        const bool on = w.StatusRecorder().Recording();
        EXPECT_EQ(Find<QAction>(w, "ItemFileRecord")->isChecked(), on);
        EXPECT_EQ(Find<QLabel>(w, "LblGraphRecording")->isVisibleTo(Find<QWidget>(w, "TabGraph")), on);
        return on;
    }
    // Rows written so far, on disk.
    int RowsOnDisk(const QString& path) const { return int(RecordRows(FileBytes(path)).size()); }
};

} // namespace

TEST_F(RecordingTest, TheItemFollowsExportAndIsCheckable)
{
    QStringList file;
    for (QAction* a : Find<QMenu>(w, "MenuFile")->actions())
        file << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(file, QStringList({"Load...", "Save...", "-", "Export...", "Record status...", "-", "Exit"}));
    EXPECT_TRUE(Find<QAction>(w, "ItemFileRecord")->isCheckable());
    EXPECT_FALSE(Recording());
    EXPECT_EQ(w.FileDialog(Dialog::Record).DefaultExt(), QStringLiteral("csv"));
    EXPECT_TRUE(w.FileDialog(Dialog::Record).Options() & TFileDialog::OverwritePrompt);

    // Cancel leaves everything as it was.
    RecordAnswers answers({std::nullopt});
    Find<QAction>(w, "ItemFileRecord")->trigger();
    EXPECT_FALSE(Recording());
    EXPECT_EQ(answers.titles, std::vector<QString>{QStringLiteral("Record status")});
}

TEST_F(RecordingTest, RowsHoldWhatTheStatusPageShows)
{
    // Only the low byte of 180 and the low 16 bits of 206 are shown; 773 has
    // bits 9..8 = 3 (PHA 1, PHB 0); the flag byte 0x81 is STST and LW.
    for (const auto& [number, value] : std::vector<std::pair<uint8_t, int32_t>>{
             {180, 287}, {182, 773}, {206, 70000}, {208, 0x81}, {207, 1}})
        h.sim.OverrideStatus(number, value);
    RecordAnswers answers({Path("run.csv")});
    Find<QAction>(w, "ItemFileRecord")->trigger();
    ASSERT_TRUE(Recording());
    h.ShowPage(Find<QWidget>(w, "TabDrvStatus"));
    ASSERT_TRUE(live::WaitCycles(h, 3));
    h.ShowPage(Find<QWidget>(w, "TabDrvCtrl1"));
    ASSERT_TRUE(live::WaitStopped(h));
    EXPECT_EQ(Find<TStaticText>(w, "StaticDrvStatusAT")->text(), QStringLiteral("31"));
    EXPECT_EQ(Find<TStaticText>(w, "StaticDrvStatusLW")->text(), QStringLiteral("4464"));
    EXPECT_FALSE(Recording()) << "a recording ends with the poll loop";

    const QByteArray text = FileBytes(Path("run.csv"));
    EXPECT_TRUE(text.startsWith(StatusCsvHeader()));
    const QList<QByteArray> rows = RecordRows(text);
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(rows.size(), w.StatusRecorder().Rows());
    double previous = 0;
    for (const QByteArray& row : rows) {
        const QList<QByteArray> cells = row.split(',');
        ASSERT_EQ(cells.size(), 16) << row.toStdString();
        EXPECT_EQ(row.mid(row.indexOf(',')), QByteArray(",31,773,1,0,4464,129,1,0,0,0,0,0,0,1,1"));
        EXPECT_GE(cells[0].toDouble(), previous);
        previous = cells[0].toDouble();
    }
}

TEST_F(RecordingTest, AnUnplugEndsTheRecordingWithEveryRowOnDisk)
{
    RecordAnswers answers({Path("run.csv")});
    h.ShowPage(Find<QWidget>(w, "TabGraph"));
    Find<QAction>(w, "ItemFileRecord")->trigger();
    ASSERT_TRUE(Recording());
    ASSERT_TRUE(live::WaitCycles(h, 3));
    h.sim.ClosePeer();
    // The unplug closes the port as Close does, and ends the recording with
    // it: every row it took is on disk.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.StatusRecorder().Recording(); }, 10000));
    ASSERT_TRUE(live::WaitStopped(h, 30000));
    ASSERT_GE(w.StatusRecorder().Rows(), 3);
    EXPECT_FALSE(Recording());
    EXPECT_FALSE(w.Board().IsOpen());
    EXPECT_EQ(RowsOnDisk(Path("run.csv")), w.StatusRecorder().Rows());
    ASSERT_TRUE(QTest::qWaitFor([] { return !WindowHarness::Messages().empty(); }, 10000));
    EXPECT_EQ(WindowHarness::Messages(),
              std::vector<QString>{QStringLiteral("The module on %1 was unplugged.").arg(h.sim.DevicePath())});
}

TEST_F(RecordingTest, StopAndRestartStartAFreshRecording)
{
    RecordAnswers answers({Path("first.csv"), Path("second.csv")});
    h.ShowPage(Find<QWidget>(w, "TabDrvStatus"));
    Find<QAction>(w, "ItemFileRecord")->trigger();
    ASSERT_TRUE(live::WaitCycles(h, 2));
    Find<QAction>(w, "ItemFileRecord")->trigger();  // stop
    EXPECT_FALSE(Recording());
    const QByteArray first = FileBytes(Path("first.csv"));
    EXPECT_GE(RecordRows(first).size(), 2);
    EXPECT_TRUE(first.endsWith('\n'));

    Find<QAction>(w, "ItemFileRecord")->trigger();  // a new one
    EXPECT_TRUE(Recording());
    ASSERT_TRUE(live::WaitCycles(h, 2));
    EXPECT_EQ(FileBytes(Path("first.csv")), first);  // the first one is left alone
    const qint64 rows = w.StatusRecorder().Rows();
    EXPECT_GE(rows, 1);

    // Exit closes the file with every row in it.
    Find<QAction>(w, "ItemFileExit")->trigger();
    EXPECT_FALSE(w.StatusRecorder().Recording());
    const QByteArray second = FileBytes(Path("second.csv"));
    EXPECT_TRUE(second.startsWith(StatusCsvHeader()));
    EXPECT_EQ(RecordRows(second).size(), w.StatusRecorder().Rows());
    EXPECT_EQ(answers.titles.size(), 2u);
}

TEST_F(RecordingTest, WriteFailuresStopTheRecordingWithTheMessage)
{
    {
        SCOPED_TRACE("a file that cannot be created");
        RecordAnswers answers({Path("no-folder/run.csv")});
        Find<QAction>(w, "ItemFileRecord")->trigger();
        EXPECT_FALSE(Recording());
        EXPECT_EQ(WindowHarness::Messages(), std::vector<QString>{QStringLiteral("File write error!")});
    }
    WindowHarness::Messages().clear();
    {
        SCOPED_TRACE("the disk fills up while the poll runs");
        RecordAnswers answers({Path("run.csv")});
        Find<QAction>(w, "ItemFileRecord")->trigger();
        ASSERT_TRUE(Recording());
        {
            FileSizeLimit full(static_cast<rlim_t>(StatusCsvHeader().size() + 10));
            h.ShowPage(Find<QWidget>(w, "TabGraph"));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !WindowHarness::Messages().empty(); }, 30000));
        }
        EXPECT_FALSE(Recording());
        EXPECT_EQ(WindowHarness::Messages(), std::vector<QString>{QStringLiteral("File write error!")});
        // The disk took part of a row: the file ends with the last whole one.
        EXPECT_EQ(FileBytes(Path("run.csv")), StatusCsvHeader());
        // The poll goes on without the recording.
        EXPECT_TRUE(live::WaitCycles(h, 2));
        EXPECT_EQ(WindowHarness::Messages().size(), 1u);
    }
}

// A pipe chosen as the recording, while the poll runs: the window neither
// waits in open() for a reader nor dies of SIGPIPE when the reader leaves;
// it says "File write error!" at once and polls on. Before, it froze with
// no reader and ended with 141 when one left.
TEST_F(RecordingTest, APipeIsRefusedWhileThePollGoesOn)
{
    const QString fifo = Path("plot.csv");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    h.ShowPage(Find<QWidget>(w, "TabGraph"));
    ASSERT_TRUE(live::WaitCycles(h, 2));

    // Should open() wait for a reader after all, this one comes late and
    // the test fails instead of hanging.
    std::atomic<bool> chosen{false};
    std::atomic<bool> waitedForAReader{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 200 && !chosen; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!chosen) {
            waitedForAReader = true;
            const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            ::close(reader);  // the reader leaves
        }
    });
    {
        RecordAnswers answers({fifo});
        Find<QAction>(w, "ItemFileRecord")->trigger();
    }
    chosen = true;
    watchdog.join();
    EXPECT_FALSE(waitedForAReader) << "the window waited in open() for a reader";
    EXPECT_FALSE(Recording());
    EXPECT_EQ(WindowHarness::Messages(), std::vector<QString>{QStringLiteral("File write error!")});

    // With a reader there, which then leaves: refused all the same.
    WindowHarness::Messages().clear();
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        RecordAnswers answers({fifo});
        Find<QAction>(w, "ItemFileRecord")->trigger();
    }
    ::close(reader);
    EXPECT_FALSE(Recording());
    EXPECT_EQ(WindowHarness::Messages(), std::vector<QString>{QStringLiteral("File write error!")});
    EXPECT_TRUE(live::WaitCycles(h, 3)) << "the poll stopped";
    EXPECT_EQ(WindowHarness::Messages().size(), 1u);
}
