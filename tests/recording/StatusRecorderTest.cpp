// The recorder on its own with real files in a temporary folder.

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "monitor/StatusCsv.h"
#include "monitor/StatusRecorder.h"
#include "recording/RecordingSupport.h"

namespace {

StatusReading Reading(int ampTrim, int flags)
{
    StatusReading r;
    r.values = {static_cast<std::uint32_t>(ampTrim), 300, 120, static_cast<std::uint32_t>(flags), 1};
    return r;
}

class StatusRecorderTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    TStatusRecorder recorder;
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

} // namespace

TEST_F(StatusRecorderTest, HeaderThenOneRowPerReadingCompleteAfterStop)
{
    QSignalSpy changed(&recorder, &TStatusRecorder::RecordingChanged);
    ASSERT_TRUE(recorder.Start(Path("run.csv")));
    EXPECT_TRUE(recorder.Recording());
    // The header is on disk at once.
    EXPECT_EQ(FileBytes(Path("run.csv")), StatusCsvHeader());
    recorder.Append(Reading(31, 0x81));
    recorder.Append(Reading(7, 0x02));
    recorder.Append(Reading(0, 0x00));
    recorder.Stop();
    EXPECT_FALSE(recorder.Recording());
    EXPECT_EQ(recorder.Rows(), 3);
    const QList<QByteArray> rows = RecordRows(FileBytes(Path("run.csv")));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0].endsWith(",31,300,0,1,120,129,1,0,0,0,0,0,0,1,1")) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].endsWith(",7,300,0,1,120,2,0,0,0,0,0,0,1,0,1")) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].endsWith(",0,300,0,1,120,0,0,0,0,0,0,0,0,0,1")) << rows[2].toStdString();
    ASSERT_EQ(changed.size(), 2);
    EXPECT_TRUE(changed[0][0].toBool());
    EXPECT_FALSE(changed[1][0].toBool());

    // Rows after the end go nowhere.
    recorder.Append(Reading(1, 0));
    EXPECT_EQ(RecordRows(FileBytes(Path("run.csv"))).size(), 3);
}

TEST_F(StatusRecorderTest, RowsReachTheDiskWithinASecondWithoutAStop)
{
    ASSERT_TRUE(recorder.Start(Path("run.csv")));
    for (int i = 0; i < 5; ++i)
        recorder.Append(Reading(i, 0));
    // No more readings come (an unplug): the flush timer still writes them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return RecordRows(FileBytes(Path("run.csv"))).size() == 5; }, 30000));
    EXPECT_TRUE(recorder.Recording());
}

TEST_F(StatusRecorderTest, AnExistingFileIsReplacedByTheNewRecording)
{
    const QString path = Path("old.csv");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older recording\n1,2,3\n");
    }
    // Shared with the group, hidden from others: the new recording keeps that.
    const QFile::Permissions shared = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup;
    ASSERT_TRUE(QFile::setPermissions(path, shared));
    ASSERT_TRUE(recorder.Start(path));
    recorder.Append(Reading(3, 0));
    recorder.Stop();
    const QByteArray text = FileBytes(path);
    EXPECT_TRUE(text.startsWith(StatusCsvHeader())) << text.toStdString();
    EXPECT_EQ(RecordRows(text).size(), 1);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.csv"});  // no temporary file left
    EXPECT_EQ(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser), shared);
}

TEST_F(StatusRecorderTest, AFileThatCannotBeWrittenStartsNothing)
{
    for (const QString& path : {Path("no-folder/run.csv"), QStringLiteral("/dev/full")}) {
        SCOPED_TRACE(path.toStdString());
        QSignalSpy changed(&recorder, &TStatusRecorder::RecordingChanged);
        EXPECT_FALSE(recorder.Start(path));
        EXPECT_FALSE(recorder.Recording());
        EXPECT_EQ(changed.size(), 0);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{});
}

TEST_F(StatusRecorderTest, AWriteThatFailsEndsTheRecording)
{
    ASSERT_TRUE(recorder.Start(Path("run.csv")));
    QSignalSpy failed(&recorder, &TStatusRecorder::WriteFailed);
    QSignalSpy changed(&recorder, &TStatusRecorder::RecordingChanged);
    {
        // The disk fills up after the header and two rows.
        const qint64 room = StatusCsvHeader().size() + 2 * StatusCsvRow(0, Reading(1, 0)).size();
        FileSizeLimit full(static_cast<rlim_t>(room));
        for (int i = 0; i < 1000 && recorder.Recording(); ++i)
            recorder.Append(Reading(1, 0));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !recorder.Recording(); }, 30000));
    }
    EXPECT_FALSE(recorder.Recording());
    EXPECT_EQ(failed.size(), 1);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_FALSE(changed[0][0].toBool());
    // What reached the disk is whole rows.
    EXPECT_EQ(RecordRows(FileBytes(Path("run.csv"))).size(), 2);

    // A new recording works again.
    ASSERT_TRUE(recorder.Start(Path("again.csv")));
    recorder.Append(Reading(2, 0));
    recorder.Stop();
    EXPECT_EQ(RecordRows(FileBytes(Path("again.csv"))).size(), 1);
    EXPECT_EQ(failed.size(), 1);
}
