// The window's three writers of whole files (File > Save..., File >
// Export..., Save graph as PNG...) share one routine: each case runs through
// all three menu items as the user picks them.

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "windowfiles/ConfigTestSupport.h"
#include "support/FileFixtures.h"

namespace {

struct Writer {
    const char* name;
    const char* item;  // the QAction's object name
    QByteArray start;  // what its files begin with
};

const Writer kWriters[] = {
    {"File > Save...", "ItemFileSave", "[DRVCTRL]\r\n"},
    {"File > Export...", "ItemFileExport", "//SPI Datagrams"},
    {"Save graph as PNG...", "ItemGraphSavePng", "\x89PNG"},
};

class FileWriters : public ::testing::Test
{
protected:
    // Picks the writer's menu item and answers its dialog with `path`; what
    // the user was told (an error box or a message), if anything.
    std::vector<QString> Write(const Writer& writer, const QString& path)
    {
        WindowHarness::ErrorBoxes().clear();
        WindowHarness::Messages().clear();
        DialogAnswer answer(path);
        RunAsEvent(&w, [&] { Find<QAction>(w, writer.item)->trigger(); });
        EXPECT_EQ(answer.titles.size(), 1u) << writer.name;
        std::vector<QString> told = WindowHarness::ErrorBoxes();
        for (const QString& m : WindowHarness::Messages())
            told.push_back(m);
        return told;
    }

    static struct stat Lstat(const QString& path)
    {
        struct stat st {};
        lstat(QFile::encodeName(path).constData(), &st);
        return st;
    }

    QTemporaryDir dir;
    WindowHarness h{false};
    TFormEval953Main& w = *h.window;
};

// A file the user may write, in a folder where they may create nothing:
// written in place, so its hard links see the new content too.
TEST_F(FileWriters, AWritableFileInALockedFolderIsWrittenInPlace)
{
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        LockedFolder locked(dir.path(), QStringLiteral("file"), QByteArray());
        ASSERT_TRUE(locked.ok);
        const QString twin = dir.filePath(QStringLiteral("twin"));
        QFile::remove(twin);
        ASSERT_EQ(link(QFile::encodeName(locked.file).constData(), QFile::encodeName(twin).constData()), 0);
        std::vector<QString> told;
        {
            FilesAsOtherUser user;
            told = Write(writer, locked.file);
        }
        EXPECT_TRUE(told.empty()) << told.front().toStdString();
        const QByteArray written = ReadAll(locked.file);
        EXPECT_TRUE(written.startsWith(writer.start)) << written.left(40).constData();
        EXPECT_EQ(ReadAll(twin), written);
        EXPECT_EQ(QDir(QFileInfo(locked.file).path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("file")});
    }
}

TEST_F(FileWriters, RootWritingOverAUsersFileLeavesItTheirs)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can write over another user's file";
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        const QString path = dir.filePath(QStringLiteral("theirs"));
        ASSERT_TRUE(WriteAll(path, QByteArray()));
        ASSERT_EQ(chown(QFile::encodeName(path).constData(), kNobody, kNoGroup), 0);
        ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0640), 0);
        const std::vector<QString> told = Write(writer, path);
        EXPECT_TRUE(told.empty()) << told.front().toStdString();
        const struct stat st = Lstat(path);
        EXPECT_EQ(st.st_uid, kNobody);
        EXPECT_EQ(st.st_gid, kNoGroup);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_TRUE(ReadAll(path).startsWith(writer.start));
        QFile::remove(path);
    }
}

// Another user's link in a folder all may write to (as /tmp) is followed
// by none of them, as the kernel would not: nothing is written anywhere.
TEST_F(FileWriters, AnotherUsersLinkInAStickyFolderIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can plant a link of another user";
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString hidden = dir.filePath(QStringLiteral("root-only"));
    ASSERT_TRUE(QDir().mkdir(hidden));
    ASSERT_EQ(chmod(QFile::encodeName(hidden).constData(), 0700), 0);
    const QString target = hidden + QStringLiteral("/target");
    ASSERT_TRUE(WriteAll(target, "root's own"));
    const QString shared = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString planted = shared + QStringLiteral("/planted");
    ASSERT_EQ(symlink(QFile::encodeName(target).constData(), QFile::encodeName(planted).constData()), 0);
    ASSERT_EQ(lchown(QFile::encodeName(planted).constData(), kNobody, kNoGroup), 0);

    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        EXPECT_EQ(Write(writer, planted), std::vector<QString>{planted + QStringLiteral(" is a link owned by another user.")});
    }
    EXPECT_EQ(ReadAll(target), "root's own");
    EXPECT_EQ(QDir(hidden).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("target")});
    EXPECT_EQ(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("planted")});
}

// Names up to the file system's limit of 255 bytes are written whole, new
// and over an existing file.
TEST_F(FileWriters, NamesNearTheLengthLimit)
{
    for (const Writer& writer : kWriters) {
        for (int length : {248, 251, 255}) {
            SCOPED_TRACE(std::string(writer.name) + " " + std::to_string(length));
            const QString path = dir.filePath(QString(length, u'n'));
            for (int pass = 0; pass < 2; ++pass) {
                const std::vector<QString> told = Write(writer, path);
                EXPECT_TRUE(told.empty()) << told.front().toStdString();
                EXPECT_TRUE(ReadAll(path).startsWith(writer.start));
            }
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QString(length, u'n')});
            QFile::remove(path);
        }
    }
}

} // namespace
