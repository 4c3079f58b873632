#include "virtualport.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Empty while the private namespace is in place; otherwise why it is not.
QString &namespaceProblem()
{
    static QString problem = QStringLiteral("the test main did not enter a private mount "
                                            "namespace (use a test main of portmain.h or "
                                            "testmain.h)");
    return problem;
}

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

// unshare(CLONE_NEWNS) moves only the calling thread; any other thread would keep seeing
// the machine's /sys and /dev.
int threadCount()
{
    DIR *tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return -1;
    int count = 0;
    while (const dirent *entry = ::readdir(tasks))
        if (entry->d_name[0] != '.')
            ++count;
    ::closedir(tasks);
    return count;
}

// Virtual ports are ttyUSB40 and up: well above what a machine's adapters use. Parallel
// test programs share /dev, so each name is claimed with O_EXCL.
constexpr int FirstNumber = 40;
constexpr int NumbersToTry = 200;

int remainingMs(const QDeadlineTimer &deadline)
{
    return int(qMax<qint64>(0, deadline.remainingTime()));
}

} // namespace

namespace zemra_test {

void enterPrivatePortNamespace()
{
    QString &problem = namespaceProblem();
    if (::geteuid() != 0) {
        problem = QStringLiteral("virtual serial ports need root (private mount namespace)");
        return;
    }
    // Under the user-mode emulator of the i386 build the emulator keeps one thread of its
    // own, which never touches files for the test. (A native test that only starts the
    // program under the emulator has one thread, and ZEMRA_EMULATED set all the same.)
    const int threads = threadCount();
    if (threads != 1 && !(threads == 2 && !qEnvironmentVariableIsEmpty("ZEMRA_EMULATED"))) {
        problem = QStringLiteral("threads were running before the mount namespace was entered");
        return;
    }
    if (::unshare(CLONE_NEWNS) != 0) {
        problem = systemError("unshare(CLONE_NEWNS)");
        return;
    }
    // Nothing mounted here may reach the machine's own namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        problem = systemError("making / private");
        return;
    }
    // Without /sys/class/tty, Qt finds ports by scanning /dev.
    if (::mount("zemra-empty-sys", "/sys", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                "size=16k,mode=0755") != 0) {
        problem = systemError("mounting an empty /sys");
        return;
    }
    problem.clear();
}

} // namespace zemra_test

bool VirtualSerialPort::available()
{
    return namespaceProblem().isEmpty();
}

QString VirtualSerialPort::unavailableReason()
{
    return namespaceProblem();
}

VirtualSerialPort::VirtualSerialPort(int preferredNumber)
{
    if (!available())
        error = unavailableReason();
    else if (!pair->isValid())
        error = pair->errorString();
    else
        valid = create(preferredNumber);
}

VirtualSerialPort::~VirtualSerialPort()
{
    const QByteArray path = QFile::encodeName(devicePath());
    if (mounted && ::umount2(path.constData(), 0) != 0)
        ::umount2(path.constData(), MNT_DETACH);
    if (fileCreated)
        ::unlink(path.constData());
}

QString VirtualSerialPort::devicePath() const
{
    return QStringLiteral("/dev/") + name;
}

int VirtualSerialPort::rowIn(const QStringList &rows) const
{
    const QString prefix = name + QStringLiteral(": ");
    for (int row = 0; row < rows.size(); ++row)
        if (rows.at(row).startsWith(prefix))
            return row;
    return -1;
}

bool VirtualSerialPort::create(int preferredNumber)
{
    const bool preferred =
        preferredNumber >= FirstNumber && preferredNumber < FirstNumber + NumbersToTry;
    const int start = preferred ? preferredNumber : FirstNumber + int(::getpid() % NumbersToTry);
    for (int attempt = 0; attempt < NumbersToTry && !fileCreated; ++attempt) {
        name = QStringLiteral("ttyUSB%1")
                   .arg(FirstNumber + (start - FirstNumber + attempt) % NumbersToTry);
        const int fd = ::open(QFile::encodeName(devicePath()).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            fileCreated = true;
        } else if (errno != EEXIST) {
            error = systemError("creating a file in /dev");
            return false;
        }
    }
    if (!fileCreated) {
        error = QStringLiteral("no free ttyUSB name in /dev");
        return false;
    }
    return bindLine();
}

bool VirtualSerialPort::bindLine()
{
    // A device node made with mknod for a pseudo-terminal fails to open; a bind mount of the
    // slave itself works.
    if (::mount(QFile::encodeName(pair->slavePathA()).constData(),
                QFile::encodeName(devicePath()).constData(), nullptr, MS_BIND, nullptr) != 0) {
        error = systemError("binding the pseudo-terminal onto /dev");
        return false;
    }
    mounted = true;
    return true;
}

void VirtualSerialPort::unplug()
{
    pair.reset();
}

bool VirtualSerialPort::replug()
{
    const QByteArray path = QFile::encodeName(devicePath());
    if (mounted && ::umount2(path.constData(), 0) != 0)
        ::umount2(path.constData(), MNT_DETACH);
    mounted = false;
    pair = std::make_unique<PtyPair>();
    if (!pair->isValid()) {
        error = pair->errorString();
        return false;
    }
    return bindLine();
}

SerialPeer::SerialPeer(const QString &path)
    : SerialPeer(
          ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
{
    if (fd < 0)
        error = systemError("opening the peer end");
}

SerialPeer::SerialPeer(int descriptor) : fd(descriptor)
{
    if (fd < 0) {
        error = QStringLiteral("no descriptor for the peer end");
        return;
    }
    // The loops of write and read wait with poll, never in the call itself.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Bytes pass unchanged: no line editing, no echo, no translation of CR or LF.
    termios mode{};
    if (::tcgetattr(fd, &mode) == 0) {
        ::cfmakeraw(&mode);
        ::tcsetattr(fd, TCSANOW, &mode);
    }
}

SerialPeer::~SerialPeer()
{
    if (fd >= 0)
        ::close(fd);
}

bool SerialPeer::write(const QByteArray &bytes, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype done = 0;
    while (fd >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            error = systemError("writing to the peer end");
            return false;
        }
        pollfd ready{fd, POLLOUT, 0};
        if (deadline.hasExpired() || ::poll(&ready, 1, remainingMs(deadline)) == 0) {
            error = QStringLiteral("the peer end accepted %1 of %2 bytes in time")
                        .arg(done)
                        .arg(bytes.size());
            return false;
        }
    }
    return fd >= 0;
}

QByteArray SerialPeer::read(int count, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray received;
    while (fd >= 0 && received.size() < count) {
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, qMin(sizeof buffer, size_t(count - received.size())));
        if (n > 0) {
            received.append(buffer, int(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
        pollfd ready{fd, POLLIN, 0};
        if (deadline.hasExpired() || ::poll(&ready, 1, remainingMs(deadline)) == 0)
            break;
    }
    return received;
}
