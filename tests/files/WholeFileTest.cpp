// The one writer of the user's files, on real files: how a file is replaced,
// what it keeps, where it is written in place, which links it follows.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "support/FileFixtures.h"
#include "base/WholeFile.h"

namespace {

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool Put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

struct stat Lstat(const QString& path)
{
    struct stat st {};
    lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

class WholeFile : public ::testing::Test
{
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(WholeFile, ReplacesNewAndExistingFilesWhole)
{
    const QString path = Path(QStringLiteral("out.c"));
    ASSERT_TRUE(WriteWholeFile(path, "first"));
    EXPECT_EQ(Bytes(path), "first");
    ASSERT_TRUE(Put(path, QByteArray(5000, 'x')));
    ASSERT_TRUE(WriteWholeFile(path, "second"));
    EXPECT_EQ(Bytes(path), "second") << "nothing of a longer file may follow";
    ASSERT_TRUE(WriteWholeFile(path, QByteArray()));
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("out.c")});
}

// Names up to the file system's limit of 255 bytes, where a temporary name
// made by adding to the name would no longer fit.
TEST_F(WholeFile, NamesNearTheLengthLimit)
{
    for (int length : {247, 248, 250, 254, 255}) {
        SCOPED_TRACE(length);
        const QString path = Path(QString(length, u'n'));
        ASSERT_TRUE(WriteWholeFile(path, "new")) << "a new file";
        ASSERT_TRUE(WriteWholeFile(path, "again")) << "over an existing one";
        EXPECT_EQ(Bytes(path), "again");
        EXPECT_EQ(Entries(dir.path()), QStringList{QString(length, u'n')});
        QFile::remove(path);
    }
    // Past the limit: nothing is written.
    EXPECT_FALSE(WriteWholeFile(Path(QString(256, u'n')), "x"));
    EXPECT_TRUE(Entries(dir.path()).isEmpty());
}

TEST_F(WholeFile, AFailureLeavesTheOldFileAndNoNewOne)
{
    const QString existing = Path(QStringLiteral("existing.953"));
    ASSERT_TRUE(Put(existing, "old"));
    {
        FileSizeLimit full(100);
        ASSERT_TRUE(full.ok);
        EXPECT_FALSE(WriteWholeFile(existing, QByteArray(200, 'n')));
        EXPECT_FALSE(WriteWholeFile(Path(QStringLiteral("fresh.953")), QByteArray(200, 'n')));
    }
    EXPECT_EQ(Bytes(existing), "old");
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("existing.953")});

    EXPECT_FALSE(WriteWholeFile(Path(QStringLiteral("no-folder/x.c")), "x"));
    EXPECT_FALSE(WriteWholeFile(Path(QStringLiteral("folder/")), "x"));
    EXPECT_FALSE(WriteWholeFile(QString(), "x"));
}

// What is no regular file is never opened and never replaced: a pipe
// without a reader would block, a device cannot become a file.
TEST_F(WholeFile, TargetsThatAreNoFileAreRefused)
{
    const QString fifo = Path(QStringLiteral("pipe"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = Path(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString link = Path(QStringLiteral("to-null"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), link));
    for (const QString& path : {fifo, folder, link, QStringLiteral("/dev/null"), QStringLiteral("/dev/full")}) {
        SCOPED_TRACE(path.toStdString());
        const struct stat before = Lstat(path);
        EXPECT_FALSE(WriteWholeFile(path, "x"));
        const struct stat after = Lstat(path);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
    EXPECT_EQ(Entries(dir.path()), QStringList({"folder", "pipe", "to-null"}));
}

TEST_F(WholeFile, AReplacedFileKeepsItsPermissionBitsANewOneGetsTheUsual)
{
    const QString path = Path(QStringLiteral("shared.c"));
    for (mode_t mode : {0600, 0640, 0664, 0444}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(Put(path, "old"));
        ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
        ASSERT_TRUE(WriteWholeFile(path, "new"));
        EXPECT_EQ(Lstat(path).st_mode & 07777, mode);
        EXPECT_EQ(Bytes(path), "new");
    }
    const QString plain = Path(QStringLiteral("plain"));
    ASSERT_TRUE(Put(plain, "x"));
    const QString fresh = Path(QStringLiteral("fresh"));
    ASSERT_TRUE(WriteWholeFile(fresh, "x"));
    EXPECT_EQ(Lstat(fresh).st_mode, Lstat(plain).st_mode);
}

TEST_F(WholeFile, RootWritingOverAnotherUsersFileLeavesItTheirs)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make a file of another user";
    const QString path = Path(QStringLiteral("theirs.953"));
    ASSERT_TRUE(Put(path, "old"));
    ASSERT_EQ(chown(QFile::encodeName(path).constData(), kNobody, kNoGroup), 0);
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(WriteWholeFile(path, "new"));
    const struct stat st = Lstat(path);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNoGroup);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Bytes(path), "new");

    // A group of another user, an owner of our own: only what differs moves.
    ASSERT_EQ(chown(QFile::encodeName(path).constData(), 0, kNoGroup), 0);
    ASSERT_TRUE(WriteWholeFile(path, "newer"));
    EXPECT_EQ(Lstat(path).st_uid, 0u);
    EXPECT_EQ(Lstat(path).st_gid, kNoGroup);
}

// Who may not give a file away still replaces it, as their own.
TEST_F(WholeFile, AUserWhoCannotGiveFilesAwayStillReplacesThem)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs a file of another user in a folder of ours";
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString folder = Path(QStringLiteral("ours"));
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(chown(QFile::encodeName(folder).constData(), kNobody, kNoGroup), 0);
    const QString path = folder + QStringLiteral("/roots.c");
    ASSERT_TRUE(Put(path, "old"));
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0666), 0);
    {
        FilesAsOtherUser nobody;
        ASSERT_TRUE(WriteWholeFile(path, "new"));
    }
    const struct stat st = Lstat(path);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(Bytes(path), "new");
}

// Where the folder lets the writer create nothing, the file it may write is
// written in place: hard links to it see the new bytes. Elsewhere a file is
// replaced, and another name of the old file keeps the old bytes.
TEST_F(WholeFile, InPlaceOnlyWhereTheFolderForbidsANewFile)
{
    LockedFolder locked(dir.path(), QStringLiteral("out.c"), QByteArray(3000, 'o'));
    ASSERT_TRUE(locked.ok);
    const QString twin = Path(QStringLiteral("twin.c"));
    ASSERT_EQ(link(QFile::encodeName(locked.file).constData(), QFile::encodeName(twin).constData()), 0);
    const ino_t inode = Lstat(locked.file).st_ino;
    {
        FilesAsOtherUser writer;
        ASSERT_TRUE(WriteWholeFile(locked.file, "in place"));
        EXPECT_FALSE(WriteWholeFile(locked.file + QStringLiteral(".new"), "x")) << "no new file there";
    }
    EXPECT_EQ(Bytes(locked.file), "in place");
    EXPECT_EQ(Bytes(twin), "in place");
    EXPECT_EQ(Lstat(locked.file).st_ino, inode);
    EXPECT_EQ(Entries(QFileInfo(locked.file).path()), QStringList{QStringLiteral("out.c")});

    // A full disk while writing in place: the room is taken before the file
    // changes.
    {
        FilesAsOtherUser writer;
        FileSizeLimit full(1000);
        EXPECT_FALSE(WriteWholeFile(locked.file, QByteArray(4000, 'f')));
    }
    EXPECT_EQ(Bytes(locked.file), "in place");

    const QString free = Path(QStringLiteral("free.c"));
    const QString freeTwin = Path(QStringLiteral("free-twin.c"));
    ASSERT_TRUE(Put(free, "old"));
    ASSERT_EQ(link(QFile::encodeName(free).constData(), QFile::encodeName(freeTwin).constData()), 0);
    ASSERT_TRUE(WriteWholeFile(free, "replaced"));
    EXPECT_EQ(Bytes(free), "replaced");
    EXPECT_EQ(Bytes(freeTwin), "old");
}

// A sticky folder that all may write to (as /tmp), where another user's file
// may be written but not replaced: it is written in place.
TEST_F(WholeFile, AnotherUsersWritableFileInAStickyFolder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make a file of another user";
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 01777), 0);
    const QString path = Path(QStringLiteral("shared.csv"));
    ASSERT_TRUE(Put(path, "old"));
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0666), 0);
    const ino_t inode = Lstat(path).st_ino;
    {
        FilesAsOtherUser nobody;
        ASSERT_TRUE(WriteWholeFile(path, "new"));
    }
    EXPECT_EQ(Bytes(path), "new");
    EXPECT_EQ(Lstat(path).st_ino, inode);
    EXPECT_EQ(Lstat(path).st_uid, 0u);
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("shared.csv")});
}

TEST(WholeFileLinks, TheKernelsRuleForStickyWorldWritableFolders)
{
    const uid_t me = 1000, other = 1001, third = 1002;
    const struct {
        uid_t caller, linkOwner;
        mode_t folderMode;
        uid_t folderOwner;
        bool follow;
    } rows[] = {
        {me, other, 01777, third, false},  // another user's link in /tmp
        {0, other, 01777, 0, false},       // root is no exception
        {me, me, 01777, third, true},      // our own link
        {me, other, 01777, other, true},   // the folder's owner's link
        {me, other, 0777, third, true},    // not sticky
        {me, other, 01775, third, true},   // sticky, not writable by all
        {me, other, 01770, third, true},   // sticky, writable by a group only
        {me, other, 0755, third, true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(MayFollowLink(r.caller, r.linkOwner, r.folderMode, r.folderOwner), r.follow)
            << r.caller << " " << r.linkOwner << " " << std::oct << r.folderMode << std::dec << " " << r.folderOwner;
}

// Real links, owned by another user where the case needs it (so: as root).
class WholeFileLinkTest : public WholeFile
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "only root can make a link of another user";
        ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        ASSERT_TRUE(QDir().mkdir(Path(QStringLiteral("private"))));
        ASSERT_EQ(chmod(QFile::encodeName(Path(QStringLiteral("private"))).constData(), 0700), 0);
        target = Path(QStringLiteral("private/target"));
        ASSERT_TRUE(Put(target, "root's own"));
        sticky = Path(QStringLiteral("sticky"));
        ASSERT_TRUE(QDir().mkdir(sticky));
        ASSERT_EQ(chmod(QFile::encodeName(sticky).constData(), 01777), 0);
    }

    QString Link(const QString& folder, const QString& name, const QString& to, uid_t owner)
    {
        const QString path = folder + u'/' + name;
        EXPECT_EQ(symlink(QFile::encodeName(to).constData(), QFile::encodeName(path).constData()), 0);
        EXPECT_EQ(lchown(QFile::encodeName(path).constData(), owner, owner), 0);
        return path;
    }

    QString target, sticky;
};

TEST_F(WholeFileLinkTest, AnotherUsersLinkInAStickyFolderIsRefused)
{
    const QString planted = Link(sticky, QStringLiteral("planted.c"), target, kNobody);
    // Our own link on the way does not make theirs ours.
    const QString own = Link(sticky, QStringLiteral("own.c"), QStringLiteral("planted.c"), 0);
    const QString dangling = Link(sticky, QStringLiteral("dangling.c"), Path(QStringLiteral("private/new")), kNobody);
    const struct {
        QString path, named;
    } rows[] = {{planted, planted}, {own, planted}, {dangling, dangling}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path.toStdString());
        QString refusal;
        EXPECT_FALSE(WriteWholeFile(r.path, "attack", &refusal));
        EXPECT_EQ(refusal, r.named + QStringLiteral(" is a link owned by another user."));
    }
    EXPECT_EQ(Bytes(target), "root's own");
    EXPECT_EQ(Entries(Path(QStringLiteral("private"))), QStringList{QStringLiteral("target")});
    EXPECT_EQ(Entries(sticky), QStringList({"dangling.c", "own.c", "planted.c"}));
    EXPECT_TRUE(QFileInfo(planted).isSymLink());
}

TEST_F(WholeFileLinkTest, LinksTheKernelWouldFollowAreFollowed)
{
    const QString open = Path(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkdir(open));
    ASSERT_EQ(chmod(QFile::encodeName(open).constData(), 0777), 0);
    const QString theirs = Path(QStringLiteral("theirs"));
    ASSERT_TRUE(QDir().mkdir(theirs));
    ASSERT_EQ(chmod(QFile::encodeName(theirs).constData(), 01777), 0);
    ASSERT_EQ(chown(QFile::encodeName(theirs).constData(), kNobody, kNoGroup), 0);
    const QString rows[] = {
        Link(sticky, QStringLiteral("mine.c"), target, 0),          // our own
        Link(open, QStringLiteral("other.c"), target, kNobody),     // a folder without the sticky bit
        Link(theirs, QStringLiteral("owners.c"), target, kNobody),  // the folder's owner's
        Link(sticky, QStringLiteral("relative.c"), QStringLiteral("../private/target"), 0),
    };
    int n = 0;
    for (const QString& path : rows) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray text = "through link " + QByteArray::number(++n);
        ASSERT_TRUE(WriteWholeFile(path, text));
        EXPECT_EQ(Bytes(target), text);
        EXPECT_TRUE(QFileInfo(path).isSymLink()) << "the link stays";
    }
    EXPECT_EQ(Entries(Path(QStringLiteral("private"))), QStringList{QStringLiteral("target")});
}

TEST_F(WholeFile, ReadingRefusesWhatIsNoFileAndWhatIsTooLarge)
{
    using Outcome = WholeFileRead::Outcome;
    const QString fifo = Path(QStringLiteral("pipe"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString small = Path(QStringLiteral("small"));
    ASSERT_TRUE(Put(small, "12345"));
    const QString large = Path(QStringLiteral("large"));
    ASSERT_TRUE(Put(large, QByteArray(3 * 1024 * 1024 + 1, 'x')));
    const struct {
        QString path;
        qint64 limit;
        Outcome outcome;
        QString reason;
        QByteArray bytes;
    } rows[] = {
        {small, 5, Outcome::Read, QString(), "12345"},
        {large, 3 * 1024 * 1024 + 1, Outcome::Read, QString(), QByteArray(3 * 1024 * 1024 + 1, 'x')},
        {large, 3 * 1024 * 1024, Outcome::Failed, QStringLiteral("larger than 3 MiB"), QByteArray()},
        {Path(QStringLiteral("missing")), 100, Outcome::Missing, QStringLiteral("No such file"), QByteArray()},
        {fifo, 100, Outcome::NotAFile, QStringLiteral("Not a regular file"), QByteArray()},
        {dir.path(), 100, Outcome::NotAFile, QStringLiteral("Not a regular file"), QByteArray()},
        {QStringLiteral("/dev/zero"), 100, Outcome::NotAFile, QStringLiteral("Not a regular file"), QByteArray()},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path.toStdString());
        const WholeFileRead read = ReadWholeFile(r.path, r.limit);
        EXPECT_EQ(read.outcome, r.outcome);
        EXPECT_EQ(read.reason, r.reason);
        EXPECT_EQ(read.bytes, r.bytes);
    }
}

} // namespace

namespace {

// A file that grows, put in place by the whole-file rules; what it holds
// once `more` is appended to its first bytes.
QByteArray GrowAndRead(const QString& path, const QByteArray& first, const QByteArray& more, QString* refusal = nullptr)
{
    const int fd = OpenGrowingFile(path, first, refusal);
    if (fd < 0)
        return QByteArray("<refused>");
    const bool written = ::write(fd, more.constData(), std::size_t(more.size())) == more.size();
    ::close(fd);
    return written ? Bytes(path) : QByteArray("<write failed>");
}

} // namespace

// The kernel checks every link on a path, not only the last; so does the
// writer, whether the kernel's protection is on or not. Before, a folder
// link of another user in /tmp was followed.
TEST_F(WholeFileLinkTest, AnotherUsersLinkAsAFolderIsRefusedToo)
{
    const QString folder = Path(QStringLiteral("private"));
    const QString planted = Link(sticky, QStringLiteral("dir"), folder, kNobody);
    const QString own = Link(sticky, QStringLiteral("own"), QStringLiteral("dir"), 0);
    const QString deeper = Path(QStringLiteral("deeper"));
    ASSERT_TRUE(QDir().mkpath(deeper + QStringLiteral("/x")));
    const QString viaDeeper = Link(deeper + QStringLiteral("/x"), QStringLiteral("up"), sticky + QStringLiteral("/dir"), 0);
    const struct {
        QString path, named;
    } rows[] = {
        {planted + QStringLiteral("/target"), planted},  // over a file there
        {planted + QStringLiteral("/new.953"), planted},  // a new file
        {own + QStringLiteral("/target"), planted},        // our link to theirs
        {viaDeeper + QStringLiteral("/target"), planted},  // reached through another link
        {planted + QStringLiteral("/../private/target"), planted},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path.toStdString());
        QString refusal;
        EXPECT_FALSE(WriteWholeFile(r.path, "attack", &refusal));
        EXPECT_EQ(refusal, r.named + QStringLiteral(" is a link owned by another user."));
        refusal.clear();
        EXPECT_EQ(GrowAndRead(r.path, "attack", "more", &refusal), "<refused>");
        EXPECT_EQ(refusal, r.named + QStringLiteral(" is a link owned by another user."));
    }
    EXPECT_EQ(Bytes(target), "root's own");
    EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("target")});

    // Folder links the kernel would follow are followed, the link kept.
    const QString mine = Link(sticky, QStringLiteral("mine"), folder, 0);
    const QString open = Path(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkdir(open));
    ASSERT_EQ(chmod(QFile::encodeName(open).constData(), 0777), 0);
    const QString theirsInOpen = Link(open, QStringLiteral("dir"), QStringLiteral("../private"), kNobody);
    ASSERT_TRUE(WriteWholeFile(mine + QStringLiteral("/target"), "through my folder link"));
    EXPECT_EQ(Bytes(target), "through my folder link");
    EXPECT_EQ(GrowAndRead(theirsInOpen + QStringLiteral("/target"), "grown ", "in place"), "grown in place");
    EXPECT_EQ(Bytes(target), "grown in place");
    EXPECT_TRUE(QFileInfo(mine).isSymLink());
    EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("target")});
}

// Each failure names its reason, for "Cannot write file PATH: REASON".
TEST_F(WholeFile, AFailureSaysWhy)
{
    const QString fifo = Path(QStringLiteral("pipe"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString path;
        QString reason;
    } rows[] = {
        {Path(QStringLiteral("no-folder/x.953")), QStringLiteral("No such file or directory")},
        {fifo, QStringLiteral("Not a regular file")},
        {QStringLiteral("/dev/null"), QStringLiteral("Not a regular file")},
        {dir.path(), QStringLiteral("Not a regular file")},
        {Path(QStringLiteral("folder/")), QStringLiteral("Is a directory")},
        {Path(QString(256, u'n')), QStringLiteral("File name too long")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path.toStdString());
        QString refusal, reason;
        EXPECT_FALSE(WriteWholeFile(r.path, "x", &refusal, &reason));
        EXPECT_EQ(reason, r.reason);
        EXPECT_TRUE(refusal.isEmpty());
        reason.clear();
        EXPECT_EQ(OpenGrowingFile(r.path, "x", &refusal, &reason), -1);
        EXPECT_EQ(reason, r.reason);
    }
    QString reason;
    {
        FileSizeLimit full(10);
        ASSERT_TRUE(full.ok);
        EXPECT_FALSE(WriteWholeFile(Path(QStringLiteral("big")), QByteArray(100, 'x'), nullptr, &reason));
    }
    EXPECT_EQ(reason, QStringLiteral("File too large"));
}

// A file written as it goes (a recording) is placed by the same rules: only
// a regular file, links followed and kept, the replaced file's permission
// bits kept, names up to the limit.
TEST_F(WholeFile, AGrowingFileIsPlacedAsAWholeFileIs)
{
    const QString path = Path(QStringLiteral("run.csv"));
    EXPECT_EQ(GrowAndRead(path, "header\n", "row\n"), "header\nrow\n");
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0640), 0);
    EXPECT_EQ(GrowAndRead(path, "again\n", "row\n"), "again\nrow\n");
    EXPECT_EQ(Lstat(path).st_mode & 07777, 0640u);

    const QString link = Path(QStringLiteral("latest.csv"));
    ASSERT_TRUE(QFile::link(QStringLiteral("run.csv"), link));
    EXPECT_EQ(GrowAndRead(link, "through the link\n", "row\n"), "through the link\nrow\n");
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link stays";
    EXPECT_EQ(Bytes(path), "through the link\nrow\n");

    // A pipe without a reader is refused at once instead of waiting for one.
    const QString fifo = Path(QStringLiteral("pipe"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(OpenGrowingFile(fifo, "x"), -1);

    for (int length : {251, 255}) {
        const QString longName = Path(QString(length - 4, u'n') + QStringLiteral(".csv"));
        EXPECT_EQ(GrowAndRead(longName, "h\n", "r\n"), "h\nr\n") << length;
    }
    EXPECT_EQ(Entries(dir.path()), QStringList({"latest.csv", QString(247, u'n') + QStringLiteral(".csv"),
                                                QString(251, u'n') + QStringLiteral(".csv"), "pipe", "run.csv"}));
}
