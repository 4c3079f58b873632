#pragma once

// The files zemra-cli writes, made safe for a program that runs as root or as a service.
//
// A file it replaces (the report, the metrics textfile) is written under a fresh random name
// in the target's own folder (created with O_EXCL and O_NOFOLLOW, so that nothing planted
// there is followed), synced and renamed over the target, and the folder synced; the new
// file's mode is 0666 less the umask. Only a regular file is replaced: a device node, a FIFO,
// a folder or a socket is refused, never swapped for a file. A symlink is followed as the
// kernel's fs.protected_symlinks would, whatever the sysctl says: in a folder that is sticky
// and writable by all, only a link of the user's own or of the folder's owner. A link that is
// followed stays: its target is replaced, in the target's folder, as an editor saves a file
// through a link, so that `latest.html -> runs/42.html` keeps pointing where it did.
//
// The CSV is opened, not replaced: the same rule for links, and besides a regular file it may
// be a terminal, a FIFO or a character device (/dev/stdout, a pipe to a logger, /dev/null);
// a folder, a socket or a disk is refused.

#include <QByteArray>
#include <QString>

namespace cli {

// Why path cannot be replaced, translated; "" when it can (its folder took a trial file).
QString replaceProblem(const QString &path);

// Who may read a replaced file: as the umask allows, or everyone whatever the umask (the
// metrics textfile, which the exporter reads as a user of its own).
enum class Readers
{
    AsUmask,
    Everyone,
};

// Replaces the file that path names with bytes; "" or why not, translated.
QString replaceFile(const QString &path, const QByteArray &bytes,
                    Readers readers = Readers::AsUmask);

// Why the CSV may not be opened at path, translated; "" when it may, or when only the open
// itself can tell (a missing folder, a permission).
QString csvTargetProblem(const QString &path);

// Whether a and b name one file: the same device and inode when both exist, otherwise the
// same place, through the links of the last name and the real path of its folder.
bool sameFile(const QString &a, const QString &b);

// Writes all of bytes to fd, through EINTR and short writes; 0 or the error (a write of
// nothing is ENOSPC). written, when given, is what reached the file.
int writeAll(int fd, const QByteArray &bytes, qint64 *written = nullptr);

// A fresh name for a temporary beside path: hidden, random, ending in ".tmp".
QString temporaryName(const QString &path);

} // namespace cli
