#include "simprocess.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QtTest>

QString SimProcess::executable()
{
    return qEnvironmentVariable("ZEMRA_SIM");
}

SimProcess::~SimProcess()
{
    stop();
}

bool SimProcess::start(const QString &port, const QStringList &options, int timeoutMs)
{
    const QString program = executable();
    if (program.isEmpty()) {
        error = QStringLiteral("ZEMRA_SIM names no simulator");
        return false;
    }
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // The native simulator in every build: the i386 build takes the native build's.
    process.setProcessEnvironment(programEnvironment());
    process.start(program, QStringList(options) << port);
    if (!process.waitForStarted(timeoutMs)) {
        error = QStringLiteral("zemra-sim did not start: %1").arg(process.errorString());
        return false;
    }
    if (waitForLine(QStringLiteral("ready "), timeoutMs).isEmpty()) {
        error = QStringLiteral("zemra-sim not ready: %1")
                    .arg(QString::fromLocal8Bit(process.readAllStandardError()));
        return false;
    }
    return true;
}

void SimProcess::stop()
{
    endProcess(process);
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

QStringList SimProcess::takeLines()
{
    collect();
    QStringList taken;
    taken.swap(output);
    return taken;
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
