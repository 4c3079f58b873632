#include "cli/common/safe_file.h"

#include "cli/common/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

// The kernel's own limit on links in a row (ELOOP).
constexpr int MaxLinks = 40;
// A name's part in its temporary's: the rest (".", 12 random, ".tmp") stays within NAME_MAX.
constexpr int KeptNameBytes = 200;

class Fd
{
public:
    explicit Fd(int opened = -1) : fd(opened) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    Fd(Fd &&other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Fd &operator=(Fd &&other) noexcept
    {
        if (this != &other) {
            reset();
            fd = std::exchange(other.fd, -1);
        }
        return *this;
    }
    int get() const { return fd; }
    bool valid() const { return fd >= 0; }
    // Closes it; 0 or the error.
    int close()
    {
        const int result = ::close(std::exchange(fd, -1));
        return result == 0 ? 0 : errno;
    }

private:
    void reset()
    {
        if (fd >= 0)
            ::close(std::exchange(fd, -1));
    }

    int fd;
};

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The folder and the last name of a path, as the kernel splits it.
std::pair<QByteArray, QByteArray> split(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    if (slash < 0)
        return {QByteArrayLiteral("."), path};
    return {slash == 0 ? QByteArrayLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

QByteArray readLinkAt(int folder, const QByteArray &name)
{
    QByteArray target(4096, '\0');
    const ssize_t n = ::readlinkat(folder, name.constData(), target.data(), target.size());
    return n > 0 && n < target.size() ? target.left(int(n)) : QByteArray();
}

// fs.protected_symlinks: in a folder that is sticky and writable by all, a link is followed
// only when the follower or the folder's owner made it.
bool mayFollow(const struct stat &link, const struct stat &folder)
{
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// Where a path ends after the allowed links of its last name: the folder that holds it, open,
// and what is there (exists false: nothing yet). problem is set when it cannot be told.
struct Target
{
    Fd folder;
    QString folderName;
    QByteArray name;
    bool exists = false;
    struct stat st
    {
    };
    QString problem;
};

Target resolve(const QString &path)
{
    Target t;
    QByteArray current = QFile::encodeName(path);
    for (int links = 0;; ++links) {
        const auto [folder, name] = split(current);
        t.folderName = QFile::decodeName(folder);
        t.name = name;
        if (name.isEmpty() || name == "." || name == "..") {
            t.problem = Text::tr("it is a folder");
            return t;
        }
        t.folder = Fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat folderSt
        {
        };
        if (!t.folder.valid() || ::fstat(t.folder.get(), &folderSt) != 0) {
            t.problem = errno == ENOENT || errno == ENOTDIR
                            ? Text::tr("no folder %1").arg(t.folderName)
                            : QStringLiteral("%1: %2").arg(t.folderName, reasonOf(errno));
            return t;
        }
        if (::fstatat(t.folder.get(), name.constData(), &t.st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                t.problem = reasonOf(errno);
            return t;
        }
        t.exists = true;
        if (!S_ISLNK(t.st.st_mode))
            return t;
        if (!mayFollow(t.st, folderSt)) {
            t.problem = Text::tr("it is a link that someone else made in %1, a folder that "
                                 "everyone may write; it is not followed")
                            .arg(t.folderName);
            return t;
        }
        const QByteArray link = readLinkAt(t.folder.get(), name);
        if (link.isEmpty() || links == MaxLinks) {
            t.problem = reasonOf(link.isEmpty() ? errno : ELOOP);
            return t;
        }
        current = link.startsWith('/') ? link : folder + '/' + link;
        t.exists = false;
    }
}

// Why a file of this kind is not replaced; "" for a regular file.
QString notReplacedBecause(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return Text::tr("it is a folder");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return Text::tr("it is a device; only a regular file is replaced");
    if (S_ISFIFO(mode))
        return Text::tr("it is a FIFO; only a regular file is replaced");
    return Text::tr("it is a socket; only a regular file is replaced");
}

// The target of a replacement, or why there is none.
Target replaceable(const QString &path)
{
    Target t = resolve(path);
    if (t.problem.isEmpty() && t.exists)
        t.problem = notReplacedBecause(t.st.st_mode);
    return t;
}

QByteArray randomSuffix()
{
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray suffix(12, '\0');
    for (char &c : suffix)
        c = Letters[QRandomGenerator::system()->bounded(int(sizeof Letters - 1))];
    return suffix;
}

QByteArray temporaryNameOf(const QByteArray &name)
{
    return '.' + name.left(KeptNameBytes) + '.' + randomSuffix() + ".tmp";
}

// A new file under a fresh name in the target's folder, mode 0666 less the umask; 0 or the
// error. O_EXCL and O_NOFOLLOW: whatever is found under the name is never opened.
int createTemporary(const Target &t, Fd *fd, QByteArray *name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = temporaryNameOf(t.name);
        *fd = Fd(::openat(t.folder.get(), name->constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd->valid())
            return 0;
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// Writes, syncs and renames the temporary over the target; 0 or the error, the temporary
// gone whatever happened.
int replaceAt(const Target &t, const QByteArray &bytes, Readers readers)
{
    Fd fd;
    QByteArray temporary;
    if (const int error = createTemporary(t, &fd, &temporary); error != 0)
        return error;
    int error = 0;
    if (readers == Readers::Everyone && ::fchmod(fd.get(), 0644) != 0)
        error = errno;
    if (error == 0)
        error = writeAll(fd.get(), bytes);
    if (error == 0 && ::fsync(fd.get()) != 0)
        error = errno;
    if (const int closed = fd.close(); error == 0)
        error = closed;
    if (error == 0 &&
        ::renameat(t.folder.get(), temporary.constData(), t.folder.get(), t.name.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlinkat(t.folder.get(), temporary.constData(), 0);
        return error;
    }
    // The rename itself on the disk; a file system that cannot sync a folder says EINVAL.
    if (::fsync(t.folder.get()) != 0 && errno != EINVAL)
        return errno;
    return 0;
}

// Where a path that does not exist yet would be made: through the links of its last name,
// in the real path of its folder.
QByteArray placeOf(const QString &path)
{
    QByteArray current = QFile::encodeName(path);
    for (int links = 0; links < MaxLinks; ++links) {
        const auto [folder, name] = split(current);
        const QByteArray link = readLinkAt(AT_FDCWD, current);
        if (link.isEmpty())
            break;
        current = link.startsWith('/') ? link : folder + '/' + link;
    }
    const auto [folder, name] = split(current);
    if (char *real = ::realpath(folder.constData(), nullptr)) {
        const QByteArray place = QByteArray(real) + '/' + name;
        std::free(real);
        return place;
    }
    return QFile::encodeName(
        QDir::cleanPath(QFileInfo(QFile::decodeName(current)).absoluteFilePath()));
}

} // namespace

QString replaceProblem(const QString &path)
{
    const Target t = replaceable(path);
    if (!t.problem.isEmpty())
        return t.problem;
    // The folder must take a new file: one is made and removed.
    Fd fd;
    QByteArray temporary;
    if (const int error = createTemporary(t, &fd, &temporary); error != 0)
        return error == EACCES || error == EPERM || error == EROFS
                   ? Text::tr("the folder %1 is not writable").arg(t.folderName)
                   : reasonOf(error);
    ::unlinkat(t.folder.get(), temporary.constData(), 0);
    return {};
}

int writeAll(int fd, const QByteArray &bytes, qint64 *written)
{
    qint64 done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + std::ptrdiff_t(done),
                                  std::size_t(qint64(bytes.size()) - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    if (written)
        *written = done;
    return error;
}

QString replaceFile(const QString &path, const QByteArray &bytes, Readers readers)
{
    const Target t = replaceable(path);
    if (!t.problem.isEmpty())
        return t.problem;
    const int error = replaceAt(t, bytes, readers);
    return error == 0 ? QString() : reasonOf(error);
}

QString csvTargetProblem(const QString &path)
{
    const Target t = resolve(path);
    if (!t.problem.isEmpty())
        return t.folder.valid() ? t.problem : QString(); // a missing folder: the open says so
    if (!t.exists)
        return {};
    if (S_ISDIR(t.st.st_mode))
        return Text::tr("it is a folder");
    if (S_ISBLK(t.st.st_mode))
        return Text::tr("it is a disk; a CSV goes to a file, a terminal or a pipe");
    if (S_ISSOCK(t.st.st_mode))
        return Text::tr("it is a socket; a CSV goes to a file, a terminal or a pipe");
    return {};
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa
    {
    }, sb{};
    const bool aExists = ::stat(QFile::encodeName(a).constData(), &sa) == 0;
    const bool bExists = ::stat(QFile::encodeName(b).constData(), &sb) == 0;
    if (aExists && bExists)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return !aExists && !bExists && placeOf(a) == placeOf(b);
}

QString temporaryName(const QString &path)
{
    const QFileInfo info(path);
    return info.dir().filePath(
        QFile::decodeName(temporaryNameOf(QFile::encodeName(info.fileName()))));
}

} // namespace cli
