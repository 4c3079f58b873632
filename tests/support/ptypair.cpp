/*
 * Starts socat to join two pseudo-terminals and keeps the pair usable until destruction. start()
 * waits for socat to report on stderr that it relays, resolves the two symlinks to the devices
 * behind them and then opens both as holds. If a step fails, the constructor calls stop(), which
 * ends socat and closes whatever holds were opened.
 */
#include "ptypair.h"

#include <QDeadlineTimer>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// socat prints this once both pseudo-terminals exist and it relays bytes.
constexpr char TransferLoopStarted[] = "starting data transfer loop";

int openHold(const QString &path)
{
    // O_NOCTTY: the test process must not gain a controlling terminal.
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

} // namespace

PtyPair::PtyPair(int timeoutMs)
{
    valid = start(timeoutMs);
    if (!valid)
        stop();
}

PtyPair::~PtyPair()
{
    stop();
}

QString PtyPair::pathA() const
{
    return dir.filePath(QStringLiteral("a"));
}

QString PtyPair::pathB() const
{
    return dir.filePath(QStringLiteral("b"));
}

bool PtyPair::start(int timeoutMs)
{
    if (!dir.isValid()) {
        error = QStringLiteral("no temporary folder: %1").arg(dir.errorString());
        return false;
    }
    // One deadline covers both the start and the set-up: of 5000 ms, a start that takes 200 leaves
    // 4800 for the log line.
    const QDeadlineTimer deadline(timeoutMs);
    const QString end = QStringLiteral("pty,raw,echo=0,link=%1");
    socat.setProcessChannelMode(QProcess::SeparateChannels);
    socat.setStandardOutputFile(QProcess::nullDevice());
    socat.setReadChannel(QProcess::StandardError);
    // The two -d raise socat's verbosity to notices, the level at which the awaited line appears.
    socat.start(QStringLiteral("socat"),
                {QStringLiteral("-d"), QStringLiteral("-d"), end.arg(pathA()), end.arg(pathB())});
    if (!socat.waitForStarted(int(deadline.remainingTime()))) {
        error = QStringLiteral("socat did not start: %1").arg(socat.errorString());
        return false;
    }
    QByteArray log;
    while (!log.contains(TransferLoopStarted)) {
        if (socat.state() != QProcess::Running || deadline.hasExpired()) {
            error = QStringLiteral("socat did not set up the pair: %1")
                        .arg(QString::fromLocal8Bit(log + socat.readAllStandardError()));
            return false;
        }
        socat.waitForReadyRead(int(deadline.remainingTime()));
        // Appended, as the awaited line may arrive in pieces.
        log += socat.readAllStandardError();
    }
    slaveA = QFileInfo(pathA()).canonicalFilePath();
    slaveB = QFileInfo(pathB()).canonicalFilePath();
    // canonicalFilePath() is empty when the link or its target does not exist.
    if (slaveA.isEmpty() || slaveB.isEmpty()) {
        error = QStringLiteral("socat reported no pseudo-terminal links in %1").arg(dir.path());
        return false;
    }
    holdA = openHold(slaveA);
    holdB = openHold(slaveB);
    if (holdA < 0 || holdB < 0) {
        error = QStringLiteral("cannot hold the pseudo-terminals open: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

void PtyPair::stop()
{
    const qint64 pid = socat.processId();
    if (pid > 0 && socat.state() != QProcess::NotRunning) {
        ::kill(pid_t(pid), SIGTERM);
        if (!socat.waitForFinished(3000)) {
            ::kill(pid_t(pid), SIGKILL);
            socat.waitForFinished(3000);
        }
    }
    // Resetting to -1 lets stop() run twice, from a failed constructor and again from the
    // destructor.
    for (int *fd : {&holdA, &holdB}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void PtyPair::dropInputA()
{
    // TCIFLUSH discards only what end A has received and nobody has read; bytes still inside socat
    // can arrive afterwards.
    if (holdA >= 0)
        ::tcflush(holdA, TCIFLUSH);
}
