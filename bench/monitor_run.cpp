// Monitor bench: zemra-cli monitor on a saturated bus. A pseudo-terminal carries the window's
// poll, coordinates and reference-mark reads with their answers back to back with no gap, at
// the byte rate of 115200 baud (8N2, 11 bits a character), handed over every MS ms (1) as an
// adapter does; the monitor listens at the other end. Prints the exchanges sent and heard,
// and the CPU time the monitor used against the wall time, as a share of one core.
//
//   monitor_run [--seconds N] [--chunk MS] [--cli PATH]
//
// The pseudo-terminal passes bytes at any rate: the monitor is set to 76800 baud, the
// device's top speed, which only sizes its turnaround estimates. Exit status 0 when every
// exchange was heard whole and ok, 1 when one was lost or damaged, 2 when the run could not
// start.

#include "referencecrc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <atomic>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr double BytesPerSecond = 115200.0 / 11.0;

struct Options
{
    int seconds = 10;
    int chunkMs = 1;
    QString cli;
    bool ok = true;
};

Options parse(const QStringList &args)
{
    Options o;
#ifdef ZEMRA_CLI_DEFAULT
    o.cli = QStringLiteral(ZEMRA_CLI_DEFAULT);
#endif
    for (int i = 1; i < args.size() && o.ok; ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--seconds") && hasValue)
            o.seconds = args[++i].toInt(&o.ok);
        else if (a == QLatin1String("--chunk") && hasValue)
            o.chunkMs = args[++i].toInt(&o.ok);
        else if (a == QLatin1String("--cli") && hasValue)
            o.cli = args[++i];
        else
            o.ok = false;
    }
    o.ok = o.ok && o.seconds > 0 && o.chunkMs > 0 && !o.cli.isEmpty();
    return o;
}

// The window's poll at address 1: coordinates, then the reference mark, each answered; the
// coordinates move by one count each time.
QByteArray exchanges(int count)
{
    QByteArray line;
    const QByteArray coordinates = withReferenceCrc(bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x06}));
    const QByteArray coil = withReferenceCrc(bytes({0x01, 0x01, 0x00, 0x00, 0x00, 0x01}));
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0) {
            const auto v = quint16(i);
            line += coordinates;
            line += withReferenceCrc(bytes({0x01, 0x03, 0x0C, quint8(v >> 8), quint8(v), 0, 0,
                                            quint8(v >> 8), quint8(v), 0, 0, 0, 0, 0, 0}));
        } else {
            line += coil;
            line += withReferenceCrc(bytes({0x01, 0x01, 0x01, 0x00}));
        }
    }
    return line;
}

qint64 childCpuMicros()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return (qint64(usage.ru_utime.tv_sec) + qint64(usage.ru_stime.tv_sec)) * 1000000 +
           qint64(usage.ru_utime.tv_usec) + qint64(usage.ru_stime.tv_usec);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const Options options = parse(app.arguments());
    if (!options.ok) {
        out << "usage: monitor_run [--seconds N] [--chunk MS] [--cli PATH]\n";
        return 2;
    }

    int master = -1;
    int terminal = -1;
    char name[64] = {};
    if (::openpty(&master, &terminal, name, nullptr, nullptr) != 0) {
        out << "openpty failed\n";
        return 2;
    }
    termios raw{};
    ::tcgetattr(terminal, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(terminal, TCSANOW, &raw);

    QTemporaryDir dir;
    const QString stdoutPath = dir.filePath(QStringLiteral("out"));
    const QString stderrPath = dir.filePath(QStringLiteral("err"));
    QProcess monitor;
    monitor.setStandardOutputFile(stdoutPath);
    monitor.setStandardErrorFile(stderrPath);
    monitor.start(options.cli,
                  {"monitor", QString::fromLocal8Bit(name), "-b", "76800", "-p", "none"});
    QElapsedTimer wait;
    wait.start();
    while (!readFile(stderrPath).contains("listening on") && wait.elapsed() < 10000)
        QThread::msleep(10);
    if (!readFile(stderrPath).contains("listening on")) {
        out << "the monitor did not start: " << readFile(stderrPath) << "\n";
        return 2;
    }

    // Enough exchanges for the whole run at the line's rate.
    const int count = int(BytesPerSecond * options.seconds / 19.5);
    const QByteArray line = exchanges(count);
    const qint64 cpuBefore = childCpuMicros();
    QElapsedTimer clock;
    clock.start();
    // The bytes due by now, every chunk; a write that blocks means the monitor fell behind.
    qint64 written = 0;
    qint64 lateMs = 0;
    while (written < line.size()) {
        const qint64 due = std::min<qint64>(
            line.size(), qint64(double(clock.nsecsElapsed()) / 1e9 * BytesPerSecond));
        if (due > written) {
            const ssize_t n = ::write(master, line.constData() + std::size_t(written),
                                      std::size_t(due - written));
            if (n > 0)
                written += n;
        }
        QThread::msleep(ulong(options.chunkMs));
    }
    const double sendSeconds = double(clock.nsecsElapsed()) / 1e9;
    lateMs = qint64(sendSeconds * 1000) - qint64(double(line.size()) / BytesPerSecond * 1000);
    // What the monitor still has to read, then Ctrl+C.
    QThread::msleep(500);
    ::kill(pid_t(monitor.processId()), SIGINT);
    monitor.waitForFinished(10000);
    const double wallSeconds = double(clock.nsecsElapsed()) / 1e9;
    const double cpuSeconds = double(childCpuMicros() - cpuBefore) / 1e6;

    const QList<QByteArray> heard = readFile(stdoutPath).split('\n');
    int ok = 0;
    int other = 0;
    for (const QByteArray &l : heard) {
        if (l.isEmpty())
            continue;
        if (l.contains(" ok"))
            ++ok;
        else
            ++other;
    }
    out << "bus: " << count << " exchanges, " << line.size() << " bytes at 115200 baud's rate in "
        << QString::number(sendSeconds, 'f', 2) << " s (" << lateMs << " ms behind the line), "
        << options.chunkMs << " ms chunks\n";
    out << "monitor: " << ok << " exchanges ok, " << other << " other, exit status "
        << monitor.exitCode() << "\n";
    out << "monitor CPU: " << QString::number(cpuSeconds, 'f', 3) << " s in "
        << QString::number(wallSeconds, 'f', 2)
        << " s = " << QString::number(100.0 * cpuSeconds / wallSeconds, 'f', 2)
        << " % of one core\n";
    const QByteArray summary = readFile(stderrPath);
    out << summary;
    ::close(master);
    ::close(terminal);
    return ok == count && other == 0 ? 0 : 1;
}
