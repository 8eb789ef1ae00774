#pragma once

#include <QByteArray>
#include <QString>

// The one routine that replaces a user's file (settings, exports, pictures).
//
// The bytes go to a new file beside the target, which is renamed over it
// once every byte is on disk: a failure leaves the target as it was and no
// new file behind. A replaced file keeps its permission bits and, where the
// caller may give it away, its owner and group. Where the folder allows no
// new file (or no rename) but the target is a writable regular file, the
// target itself is written instead; that keeps its hard links, and a failure
// part-way can leave it half written. A target that exists but is no
// regular file (a pipe, a device, a folder) is refused without being opened.
//
// Each symbolic link in the target's name, a folder's as well as the last
// part's, is followed only where the kernel's protection of sticky
// world-writable folders would follow it, whether that protection is
// switched on or not; another user's link there is refused and `refusal`
// (when given) gets the message "PATH is a link owned by another user.".
// False on any failure; `reason` (when given) then gets the system's word
// for it ("No space left on device", "Not a regular file"), unless the
// failure was such a refusal.
bool WriteWholeFile(const QString& fileName, const QByteArray& bytes, QString* refusal = nullptr,
                    QString* reason = nullptr);

// A file written as it goes (a recording), put in place by the same rules:
// `first` (a header) goes to a new file that replaces the target once it is
// on disk, or, where only that is allowed, into the target itself. Gives
// back the file's handle, open for writing at the end of `first`, or -1
// with `refusal` or `reason` as above. The caller closes it with
// CloseGrowingFile.
int OpenGrowingFile(const QString& fileName, const QByteArray& first, QString* refusal = nullptr,
                    QString* reason = nullptr);

// Appends `rows` (lines each ending in a newline) to a file from
// OpenGrowingFile that holds `size` bytes of whole rows, and adds what
// stays to `size`. A write that fails part way (a full disk) is cut back to
// the last whole row, so the file never ends in part of one. Gives 0, or
// the failure's errno (EIO for a write that took nothing).
int AppendRows(int fd, qint64& size, const QByteArray& rows);

// Closes a file from OpenGrowingFile. Gives 0, or the failure's errno: a
// failed close can be the first word of a failed write.
int CloseGrowingFile(int fd);

// Whether a link owned by `linkOwner` in a folder of `folderMode` owned by
// `folderOwner` may be followed for `caller`: always unless the folder is
// sticky and writable by all, then only when the caller or the folder's
// owner owns the link.
bool MayFollowLink(unsigned caller, unsigned linkOwner, unsigned folderMode, unsigned folderOwner);

struct WholeFileRead {
    enum class Outcome { Read, Missing, NotAFile, Failed };
    Outcome outcome = Outcome::Failed;
    QByteArray bytes;
    // "No such file", "Not a regular file", "larger than 4 MiB" or the
    // system's reason; empty when read.
    QString reason;
};

// Reads a whole regular file of at most `maxSize` bytes. A pipe or a device
// is refused without being read, so nothing blocks or runs forever.
WholeFileRead ReadWholeFile(const QString& fileName, qint64 maxSize);
