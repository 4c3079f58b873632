#include "cli/line/shared_terminal.h"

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
// The multiplexer that makes them: /dev/ptmx, and /dev/pts/ptmx of every devpts instance.
constexpr unsigned PtmxMajor = 5;
constexpr unsigned PtmxMinor = 2;

std::optional<struct stat> statOf(const QString &path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

} // namespace

std::optional<TerminalNode> pseudoTerminalNode(const QString &port)
{
    const std::optional<struct stat> info = statOf(port);
    if (!info || !S_ISCHR(info->st_mode))
        return std::nullopt;
    const unsigned major = ::major(info->st_rdev);
    if (major < FirstPtySlaveMajor || major > LastPtySlaveMajor)
        return std::nullopt;
    return TerminalNode{quint64(info->st_dev), quint64(info->st_ino)};
}

QList<qint64> readersOf(const TerminalNode &terminal)
{
    QList<qint64> readers;
    const qint64 self = ::getpid();
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : pids) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == self)
            continue;
        // The program that made the terminal (holding its master side) keeps the slave end
        // open too, so as not to see a hang-up: it is no reader.
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        bool holds = false;
        bool makes = false;
        for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System)) {
            // stat follows the descriptor's link to the open file itself.
            const std::optional<struct stat> open = statOf(fds.filePath(fd));
            if (!open || !S_ISCHR(open->st_mode))
                continue;
            holds = holds || (quint64(open->st_dev) == terminal.device &&
                              quint64(open->st_ino) == terminal.inode);
            makes = makes || open->st_rdev == ::makedev(PtmxMajor, PtmxMinor);
        }
        if (holds && !makes)
            readers << pid;
    }
    return readers;
}

QString otherReaderOf(const TerminalNode &terminal, const QList<qint64> &readersAtStart)
{
    const QList<qint64> readers = readersOf(terminal);
    for (const qint64 pid : readersAtStart) {
        if (!readers.contains(pid))
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed()
                                              : QString::number(pid);
    }
    return {};
}

} // namespace cli
