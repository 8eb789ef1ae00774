// Whole files on Linux: folders held open by O_PATH, room reserved by
// fallocate, links judged as the kernel judges them.

#include "base/WholeFile.h"
#include "base/FileNames.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the kernel follows in one name.
constexpr int kMaxLinks = 40;

class Fd
{
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            Close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }
    explicit operator bool() const { return fd_ >= 0; }
    // A failed close may be the first report of a failed write.
    bool Close()
    {
        if (fd_ < 0)
            return true;
        const bool ok = ::close(std::exchange(fd_, -1)) == 0;
        return ok;
    }

private:
    int fd_;
};

Fd OpenFolder(int base, const QByteArray& path)
{
    return Fd(::openat(base, path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// The target as a name in an open folder: the folder cannot be swapped
// for a link between the checks and the writes.
struct Place {
    Fd folder;
    QByteArray name;
};

enum class Found { Yes, No, ForeignLink };

QByteArray ReadLink(int folder, const QByteArray& name, qint64 size)
{
    QByteArray target(qMax<qint64>(size, 0) + 1, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(folder, name.constData(), target.data(), std::size_t(target.size()));
        if (n < 0)
            return QByteArray();
        if (n < target.size())
            return target.left(n);
        target.resize(target.size() * 2);  // the link changed meanwhile
    }
}

// The parts of a path in reverse order, the next one last.
void PushParts(const QByteArray& path, std::vector<QByteArray>& pending)
{
    const QList<QByteArray> parts = path.split('/');
    for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
        if (!it->isEmpty())
            pending.push_back(*it);
    }
}

QByteArray Joined(const QByteArray& folder, const QByteArray& name)
{
    return folder.isEmpty() ? name : folder + (folder.endsWith('/') ? "" : "/") + name;
}

// Walks the name one part at a time and follows each link on the way, in
// the folders as in the last part, only where the kernel's protection of
// sticky world-writable folders would: the kernel's own walk applies it
// only where it is switched on. The temporary file lands beside the real
// file, and the link stays.
Found Resolve(const QString& fileName, Place& place, QString& refusedLink)
{
    const QByteArray path = EncodeFileName(fileName);
    if (path.isEmpty() || path.endsWith('/')) {
        errno = path.isEmpty() ? ENOENT : EISDIR;
        return Found::No;  // names no file in a folder
    }
    std::vector<QByteArray> pending;
    PushParts(path, pending);
    const bool absolute = path.startsWith('/');
    place.folder = OpenFolder(AT_FDCWD, absolute ? QByteArray("/") : QByteArray("."));
    QByteArray shown = absolute ? QByteArray("/") : QByteArray();  // the folder as the user would name it
    int hops = 0;
    while (place.folder && !pending.empty()) {
        const QByteArray part = pending.back();
        pending.pop_back();
        const bool last = pending.empty();
        struct stat st {};
        if (part == "." || part == "..") {
            if (last) {
                errno = EISDIR;
                return Found::No;
            }
        } else if (::fstatat(place.folder.get(), part.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (!last || errno != ENOENT)
                return Found::No;
            place.name = part;
            return Found::Yes;
        } else if (S_ISLNK(st.st_mode)) {
            struct stat folder {};
            if (++hops > kMaxLinks) {
                errno = ELOOP;
                return Found::No;
            }
            if (::fstat(place.folder.get(), &folder) != 0)
                return Found::No;
            if (!MayFollowLink(::geteuid(), st.st_uid, folder.st_mode, folder.st_uid)) {
                refusedLink = hops == 1 && last ? fileName : DecodeFileName(Joined(shown, part));
                return Found::ForeignLink;
            }
            const QByteArray target = ReadLink(place.folder.get(), part, st.st_size);
            if (target.isEmpty() || (last && target.endsWith('/'))) {
                errno = target.isEmpty() ? ENOENT : EISDIR;
                return Found::No;
            }
            if (target.startsWith('/')) {
                place.folder = OpenFolder(AT_FDCWD, "/");
                shown = "/";
            }
            PushParts(target, pending);
            continue;
        } else if (last) {
            place.name = part;
            return Found::Yes;
        }
        place.folder = Fd(::openat(place.folder.get(), part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        shown = Joined(shown, part);
    }
    return Found::No;
}

bool WriteAt(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, std::size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// ".NAME.XXXXXX", cut so that a name near the file system's limit still
// leaves room for it.
QByteArray TemporaryName(const QByteArray& name)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray out = '.' + name.left(NAME_MAX - 8) + '.';
    for (int i = 0; i < 6; ++i)
        out += kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters - 1))];
    return out;
}

Fd CreateTemporary(const Place& place, bool replacing, QByteArray& tempName, int& error)
{
    // Private until it is complete when it replaces a file; a new file gets
    // what any new file gets.
    const mode_t mode = replacing ? 0600 : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = TemporaryName(place.name);
        Fd fd(::openat(place.folder.get(), tempName.constData(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd || errno != EEXIST) {
            error = errno;
            return fd;
        }
    }
    error = EEXIST;
    return Fd();
}

// Owner and group where we may give the file away (root), else at least the
// group where we belong to it; the permission bits always.
bool KeepOwnerAndMode(int fd, const struct stat& old)
{
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, uid_t(-1), old.st_gid);
    return ::fchmod(fd, old.st_mode & 0777) == 0;
}

// A folder that lets us create or rename nothing, around a file we may write.
bool FolderRefuses(int error)
{
    return error == EACCES || error == EPERM;
}

// The target itself, a regular file, holding `bytes` and nothing else;
// open at their end.
Fd OpenInPlace(const Place& place, const QByteArray& bytes)
{
    Fd fd(::openat(place.folder.get(), place.name.constData(),
                   O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0)
        return Fd();
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return Fd();
    }
    // Room for every byte first, so a full disk fails before the file
    // changes; file systems that cannot reserve go on without.
    if (!bytes.isEmpty() && ::fallocate(fd.get(), 0, 0, off_t(bytes.size())) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
        const int error = errno;
        (void)::ftruncate(fd.get(), st.st_size);  // whatever it reserved
        errno = error;
        return Fd();
    }
    if (!WriteAt(fd.get(), bytes) || ::ftruncate(fd.get(), off_t(bytes.size())) != 0 ||
        ::fdatasync(fd.get()) != 0 || ::lseek(fd.get(), off_t(bytes.size()), SEEK_SET) < 0)
        return Fd();
    return fd;
}

QString Reason(int error)
{
    return error == EINVAL ? QStringLiteral("Not a regular file") : qt_error_string(error);
}

// Puts a file holding `bytes` in place of the target, by the rules of
// WriteWholeFile. With `keepOpen` the file comes back open at the end of
// `bytes`, for a file that grows; else it is closed before it replaces
// the target, so that a failed close still leaves the target as it was.
Fd PlaceFile(const QString& fileName, const QByteArray& bytes, bool keepOpen, bool& ok, QString* refusal,
             QString* reason)
{
    ok = false;
    int error = 0;
    const auto failed = [&](int code) {
        if (reason)
            *reason = Reason(code);
        return Fd();
    };
    Place place;
    QString link;
    switch (Resolve(fileName, place, link)) {
    case Found::No:
        return failed(errno);
    case Found::ForeignLink:
        if (refusal)
            *refusal = QStringLiteral("%1 is a link owned by another user.").arg(QDir::toNativeSeparators(link));
        return Fd();
    case Found::Yes:
        break;
    }
    struct stat old {};
    const bool exists = ::fstatat(place.folder.get(), place.name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists ? !S_ISREG(old.st_mode) : errno != ENOENT)
        return failed(exists ? EINVAL : errno);
    const auto inPlace = [&]() -> Fd {
        Fd fd = OpenInPlace(place, bytes);
        if (!fd)
            return failed(errno);
        ok = keepOpen || fd.Close();
        return ok ? std::move(fd) : failed(errno);
    };

    QByteArray tempName;
    Fd temp = CreateTemporary(place, exists, tempName, error);
    if (!temp)
        return exists && FolderRefuses(error) ? inPlace() : failed(error);
    bool written = WriteAt(temp.get(), bytes) && (!exists || KeepOwnerAndMode(temp.get(), old)) &&
                   ::fdatasync(temp.get()) == 0 && ::lseek(temp.get(), off_t(bytes.size()), SEEK_SET) >= 0;
    if (!keepOpen)
        written = temp.Close() && written;
    error = errno;
    if (written && ::renameat(place.folder.get(), tempName.constData(), place.folder.get(), place.name.constData()) == 0) {
        ok = true;
        return temp;
    }
    if (written)
        error = errno;
    ::unlinkat(place.folder.get(), tempName.constData(), 0);
    temp.Close();
    // A sticky folder lets us create our file but not put it in another's place.
    return written && exists && FolderRefuses(error) ? inPlace() : failed(error);
}

} // namespace

bool WriteWholeFile(const QString& fileName, const QByteArray& bytes, QString* refusal, QString* reason)
{
    bool ok = false;
    PlaceFile(fileName, bytes, false, ok, refusal, reason);
    return ok;
}

int OpenGrowingFile(const QString& fileName, const QByteArray& first, QString* refusal, QString* reason)
{
    bool ok = false;
    Fd fd = PlaceFile(fileName, first, true, ok, refusal, reason);
    return ok ? fd.Release() : -1;
}

WholeFileRead ReadWholeFile(const QString& fileName, qint64 maxSize)
{
    WholeFileRead read;
    const auto end = [&read](WholeFileRead::Outcome outcome, const QString& reason) {
        read.outcome = outcome;
        read.reason = reason;
        read.bytes.clear();
        return read;
    };
    const auto failed = [&end](int error) {
        if (error == ENOENT)
            return end(WholeFileRead::Outcome::Missing, QStringLiteral("No such file"));
        return end(WholeFileRead::Outcome::Failed, qt_error_string(error));
    };
    const auto notAFile = [&end] { return end(WholeFileRead::Outcome::NotAFile, QStringLiteral("Not a regular file")); };
    const QString tooLarge = QStringLiteral("larger than %1 MiB").arg(maxSize / (1024 * 1024));

    // Looked at before it is opened: opening a device can act on it (a
    // serial port resets the board behind it).
    const QByteArray path = EncodeFileName(fileName);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return failed(errno);
    if (!S_ISREG(st.st_mode))
        return notAFile();
    // Without waiting, should it have become a pipe meanwhile.
    Fd fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        return failed(errno);
    if (::fstat(fd.get(), &st) != 0)
        return failed(errno);
    if (!S_ISREG(st.st_mode))
        return notAFile();
    if (st.st_size > maxSize)
        return end(WholeFileRead::Outcome::Failed, tooLarge);
    // Up to one byte more than allowed tells a file that grew meanwhile; a
    // size of 0 may also be a file whose size the system does not know.
    const qint64 limit = maxSize + 1;
    read.bytes.resize(qsizetype(qMin<qint64>(qMax<qint64>(st.st_size + 1, 4096), limit)));
    qsizetype done = 0;
    for (;;) {
        if (done == read.bytes.size()) {
            if (done >= limit)
                break;
            read.bytes.resize(qsizetype(qMin<qint64>(qint64(done) * 2, limit)));
        }
        const ssize_t n = ::read(fd.get(), read.bytes.data() + done, std::size_t(read.bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(errno);
        if (n == 0)
            break;
        done += n;
    }
    if (done > maxSize)
        return end(WholeFileRead::Outcome::Failed, tooLarge);
    read.bytes.truncate(done);
    read.outcome = WholeFileRead::Outcome::Read;
    return read;
}

int CloseGrowingFile(int fd)
{
    return ::close(fd) == 0 ? 0 : errno;
}

int AppendRows(int fd, qint64& size, const QByteArray& rows)
{
    qsizetype done = 0;
    while (done < rows.size()) {
        const ssize_t n = ::write(fd, rows.constData() + done, std::size_t(rows.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            const qsizetype whole = done > 0 ? rows.lastIndexOf('\n', done - 1) + 1 : 0;
            if (::ftruncate(fd, off_t(size + whole)) == 0)
                size += whole;
            return error;
        }
        done += n;
    }
    size += done;
    return 0;
}
