#pragma once

// Real-file situations for the tests of the file writers: a full disk, a
// folder the writer may not create files in, another user's files.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <csignal>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Files this process writes may not grow beyond `bytes` while it lives: a
// full disk for one test. A write past it fails with EFBIG.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool ok = false;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

// The user "nobody" and its group.
inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNoGroup = 65534;

// While this lives, this thread opens files as a user bound by permissions:
// root takes nobody's identity for file access (and loses its power over
// permissions with it), anyone else stays who they are. So a test of what a
// folder forbids runs as root too.
class FilesAsOtherUser
{
public:
    FilesAsOtherUser()
        : switched_(geteuid() == 0)
    {
        if (switched_) {
            setfsgid(kNoGroup);
            setfsuid(kNobody);
        }
    }
    ~FilesAsOtherUser()
    {
        if (switched_) {
            setfsuid(0);
            setfsgid(0);
        }
    }
    FilesAsOtherUser(const FilesAsOtherUser&) = delete;
    FilesAsOtherUser& operator=(const FilesAsOtherUser&) = delete;

    // Who the writes belong to.
    static uid_t Uid() { return geteuid() == 0 ? kNobody : geteuid(); }
    static gid_t Gid() { return geteuid() == 0 ? kNoGroup : getegid(); }

private:
    bool switched_;
};

// A folder under `parent` in which the user of FilesAsOtherUser may create
// nothing, holding the file `name` with `bytes`, which that user may write.
class LockedFolder
{
public:
    LockedFolder(const QString& parent, const QString& name, const QByteArray& bytes)
        : path_(parent + QStringLiteral("/locked"))
    {
        // Root's own temporary folders let no one else in.
        chmod(QFile::encodeName(parent).constData(), 0755);
        QDir().mkpath(path_);
        file = path_ + u'/' + name;
        QFile f(file);
        ok = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        f.close();
        ok = ok && chown(QFile::encodeName(file).constData(), FilesAsOtherUser::Uid(), FilesAsOtherUser::Gid()) == 0;
        ok = ok && chmod(QFile::encodeName(path_).constData(), 0555) == 0;
    }
    ~LockedFolder() { chmod(QFile::encodeName(path_).constData(), 0755); }
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;

    QString file;
    bool ok = false;

private:
    QString path_;
};
