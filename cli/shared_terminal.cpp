#include "shared_terminal.h"

#include <QDir>
#include <QFile>

#include <sys/types.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace cli {

namespace {

// The kernel's majors for the slave ends of Unix 98 pseudo-terminals (/dev/pts/N).
constexpr unsigned FirstPtySlaveMajor = 136;
constexpr unsigned LastPtySlaveMajor = 143;

// Where a link in /proc leads, as the kernel words it.
QString linkTarget(const QString &path)
{
    char target[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target, sizeof target - 1);
    return n > 0 ? QString::fromLocal8Bit(target, int(n)) : QString();
}

} // namespace

bool isPseudoTerminal(const QString &port)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(port).constData(), &info) != 0 || !S_ISCHR(info.st_mode))
        return false;
    const unsigned major = ::major(info.st_rdev);
    return major >= FirstPtySlaveMajor && major <= LastPtySlaveMajor;
}

QString otherReaderOf(const QString &terminal)
{
    if (terminal.isEmpty())
        return {};
    const qint64 self = ::getpid();
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : pids) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == self)
            continue;
        // The program that made the terminal (holding its master side, /dev/ptmx) keeps the
        // slave end open too, so as not to see a hang-up: it is no reader.
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        bool holds = false;
        bool makes = false;
        for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System)) {
            const QString target = linkTarget(fds.filePath(fd));
            // Once the terminal's other end is closed, its name is gone from /dev/pts.
            holds = holds || target == terminal || target == terminal + QLatin1String(" (deleted)");
            makes = makes || target == QLatin1String("/dev/ptmx") ||
                    target == QLatin1String("/dev/pts/ptmx");
        }
        if (!holds || makes)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed()
                                              : entry;
    }
    return {};
}

} // namespace cli
