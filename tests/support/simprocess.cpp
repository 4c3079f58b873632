#include "simprocess.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QtTest>

#include <sys/types.h>

QString SimProcess::executable()
{
    return qEnvironmentVariable("ZEMRA_SIM");
}

Run SimProcess::run(const QStringList &args, int timeoutMs, const QProcessEnvironment &env)
{
    return runNative(executable(), args, timeoutMs, env);
}

SimProcess::~SimProcess()
{
    stop();
}

bool SimProcess::start(const QString &port, const QStringList &options, int timeoutMs)
{
    return startWith(QStringList(options) << port, timeoutMs);
}

bool SimProcess::startWith(const QStringList &args, int timeoutMs)
{
    const QString program = executable();
    if (program.isEmpty()) {
        error = QStringLiteral("ZEMRA_SIM names no simulator");
        return false;
    }
    process.setProcessChannelMode(QProcess::SeparateChannels);
    startNative(process, program, args);
    if (!process.waitForStarted(timeoutMs)) {
        error = QStringLiteral("zemra-sim did not start: %1").arg(process.errorString());
        return false;
    }
    if (waitForLine(QStringLiteral("ready "), timeoutMs).isEmpty()) {
        error = QStringLiteral("zemra-sim not ready: %1%2")
                    .arg(allOutput(), QString::fromLocal8Bit(process.readAllStandardError()));
        return false;
    }
    return true;
}

int SimProcess::stop(int signal)
{
    if (process.state() != QProcess::NotRunning) {
        ::kill(pid_t(process.processId()), signal);
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
            return -1;
        }
    }
    collect();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void SimProcess::collect()
{
    // A test that has run no event loop since the simulator wrote finds its lines still in
    // the pipe.
    while (process.state() == QProcess::Running && process.waitForReadyRead(0)) {
    }
    partial += process.readAllStandardOutput();
    int end;
    while ((end = partial.indexOf('\n')) >= 0) {
        output << QString::fromUtf8(partial.left(end));
        partial.remove(0, end + 1);
    }
}

QStringList SimProcess::lines()
{
    collect();
    return output;
}

QString SimProcess::lastLine()
{
    collect();
    return output.isEmpty() ? QString() : output.last();
}

QStringList SimProcess::takeLines()
{
    collect();
    QStringList lines;
    lines.swap(output);
    taken = 0;
    return lines;
}

QString SimProcess::take(const QRegularExpression &pattern, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Once it has ended, all it printed has been read.
        const bool ended = process.state() == QProcess::NotRunning;
        const QStringList all = lines();
        for (int i = taken; i < all.size(); ++i) {
            if (pattern.match(all.at(i)).hasMatch()) {
                taken = i + 1;
                return all.at(i);
            }
        }
        if (ended || deadline.hasExpired())
            return {};
        QTest::qWait(10);
    }
}

QStringList SimProcess::requests()
{
    return lines().filter(QRegularExpression(QStringLiteral("^req ")));
}

QStringList SimProcess::functions()
{
    static const QRegularExpression fn(QStringLiteral("^req .* fn=([0-9A-Fa-f]{2})"));
    QStringList codes;
    for (const QString &line : requests()) {
        const auto match = fn.match(line);
        if (match.hasMatch())
            codes << match.captured(1).toUpper();
    }
    return codes;
}

QString SimProcess::waitForLine(const QString &text, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    int checked = 0;
    for (;;) {
        const QStringList all = lines();
        for (; checked < all.size(); ++checked) {
            if (all.at(checked).contains(text))
                return all.at(checked);
        }
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return {};
        QTest::qWait(10);
    }
}

QStringList settledRequests(SimProcess &sim)
{
    const QDeadlineTimer limit(5000);
    int seen = -1;
    while (!limit.hasExpired()) {
        const int now = int(sim.lines().size());
        if (now == seen)
            break;
        seen = now;
        QTest::qWait(200);
    }
    return sim.requests();
}
