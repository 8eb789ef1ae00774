// The recorder on its own with real files in a temporary folder.

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

// A full disk in the middle of a row: the file ends with the last whole
// row. Before, rows went out through a buffer that the disk cut anywhere.
TEST_F(StatusRecorderTest, AFullDiskLeavesTheLastWholeRow)
{
    const QString path = Path("run.csv");
    const QByteArray row = StatusCsvRow(0, Reading(1, 0));
    for (qint64 cut : {qint64(1), row.size() / 2, row.size() - 1}) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(recorder.Start(path));
        QSignalSpy failed(&recorder, &TStatusRecorder::WriteFailed);
        {
            FileSizeLimit full(static_cast<rlim_t>(StatusCsvHeader().size() + 3 * row.size() + cut));
            ASSERT_TRUE(full.ok);
            for (int i = 0; i < 10; ++i)
                recorder.Append(Reading(1, 0));
            recorder.Stop();
        }
        EXPECT_EQ(failed.size(), 1);
        EXPECT_EQ(recorder.FailureReason(), QStringLiteral("File too large"));
        const QByteArray text = FileBytes(path);
        EXPECT_TRUE(text.endsWith('\n')) << text.toStdString();
        EXPECT_EQ(RecordRows(text).size(), 3);
    }
}

// Only a regular file is recorded into: a pipe would freeze the window in
// open() until a reader came, and end it by SIGPIPE when the reader left.
TEST_F(StatusRecorderTest, APipeOrADeviceIsRefusedAtOnce)
{
    const QString fifo = Path("pipe.csv");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {fifo, QStringLiteral("/dev/null"), dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        QSignalSpy changed(&recorder, &TStatusRecorder::RecordingChanged);
        EXPECT_FALSE(recorder.Start(path));
        EXPECT_FALSE(recorder.Recording());
        EXPECT_EQ(recorder.FailureReason(), QStringLiteral("Not a regular file"));
        EXPECT_EQ(changed.size(), 0);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList{"pipe.csv"});
}

// The recorder writes as the other writers do: through the user's own link
// (which stays a link), and over a file keeping its owner, group and
// permission bits. Before, it replaced the link with a file, and root took
// another user's file over.
TEST_F(StatusRecorderTest, LinksAndOwnersAreKeptAsByTheOtherWriters)
{
    const QString target = Path("runs/today.csv");
    ASSERT_TRUE(QDir().mkpath(Path("runs")));
    const QString link = Path("latest.csv");
    ASSERT_TRUE(QFile::link(QStringLiteral("runs/today.csv"), link));
    ASSERT_TRUE(recorder.Start(link));
    recorder.Append(Reading(3, 0));
    recorder.Stop();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(RecordRows(FileBytes(target)).size(), 1);

    if (geteuid() != 0)
        return;  // only root can make a file of another user
    ASSERT_EQ(chown(QFile::encodeName(target).constData(), kNobody, kNoGroup), 0);
    ASSERT_EQ(chmod(QFile::encodeName(target).constData(), 0640), 0);
    ASSERT_TRUE(recorder.Start(target));
    recorder.Append(Reading(4, 0));
    recorder.Stop();
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNoGroup);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(RecordRows(FileBytes(target)).size(), 1);

    // Another user's link in a folder all may write to is refused, and said so.
    const QString shared = Path("tmp");
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString planted = shared + QStringLiteral("/planted.csv");
    ASSERT_EQ(symlink(QFile::encodeName(target).constData(), QFile::encodeName(planted).constData()), 0);
    ASSERT_EQ(lchown(QFile::encodeName(planted).constData(), kNobody, kNoGroup), 0);
    EXPECT_FALSE(recorder.Start(planted));
    EXPECT_EQ(recorder.Refusal(), planted + QStringLiteral(" is a link owned by another user."));
    EXPECT_EQ(RecordRows(FileBytes(target)).size(), 1);
}

// Names as long as the file system allows, as for the .953 files. Before,
// the temporary name added to the chosen one made it too long.
TEST_F(StatusRecorderTest, NamesUpToTheLengthLimit)
{
    for (int length : {251, 255}) {
        SCOPED_TRACE(length);
        const QString path = dir.filePath(QString(length - 4, u'r') + QStringLiteral(".csv"));
        ASSERT_TRUE(recorder.Start(path)) << recorder.FailureReason().toStdString();
        recorder.Append(Reading(5, 0));
        recorder.Stop();
        ASSERT_TRUE(recorder.Start(path)) << "over an existing one";
        recorder.Stop();
        EXPECT_TRUE(RecordRows(FileBytes(path)).isEmpty());
        EXPECT_TRUE(FileBytes(path).startsWith(StatusCsvHeader()));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}
