/*
 * Runs the simulator as a child process and turns its output into whole lines for the test. Each
 * reader goes through collect(), which moves bytes from the child into partial and finished lines
 * into output. next() is the shared wait: take() runs it from the lasting position taken,
 * waitForLine() from the start of the kept lines. takeLines() empties output, so later searches no
 * longer see those lines.
 */
#include "simprocess.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QtTest>

#include <sys/types.h>

#include <utility>

QString SimProcess::executable()
{
    return qEnvironmentVariable("ZEMRA_SIM");
}

Run SimProcess::run(const QStringList &args, int timeoutMs, const QProcessEnvironment &env)
{
    return runNative(executable(), args, timeoutMs, env);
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
    if (!child.startNative(program, args)) {
        error = QStringLiteral("zemra-sim did not start: %1").arg(child.process.errorString());
        return false;
    }
    if (waitForLine(QStringLiteral("ready "), timeoutMs).isEmpty()) {
        error = QStringLiteral("zemra-sim not ready: %1%2")
                    .arg(allOutput(), QString::fromLocal8Bit(child.err));
        return false;
    }
    return true;
}

int SimProcess::stop(int signal)
{
    QProcess &process = child.process;
    // A process that has ended has pid 0, and kill() with pid 0 would signal the test's whole
    // process group.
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
    // Taken from the child rather than copied: takeLines() forgets what it has returned.
    child.collect();
    // Output may arrive cut anywhere: "req n" waits in partial until a later read brings the rest
    // and its newline. Decoding whole lines only also keeps a multi-byte character from being
    // split.
    partial += std::exchange(child.out, {});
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
    // taken is an index into output, so it must go back to 0 when output is emptied.
    taken = 0;
    return lines;
}

template <typename Matches> QString SimProcess::next(int &from, Matches matches, int timeoutMs)
{
    // The search moves a copy, so a wait that fails leaves from unchanged and the lines it looked
    // at stay available to the next call. On a match at index 5 the loop still steps on, and from
    // becomes 6.
    int checked = from;
    QString line;
    bool found = false;
    // waitFor asks once more after its last read: a line found stays the one.
    child.waitFor(
        [&] {
            const QStringList all = lines();
            for (; !found && checked < all.size(); ++checked) {
                line = all.at(checked);
                found = matches(line);
            }
            return found;
        },
        timeoutMs);
    if (!found)
        return {};
    from = checked;
    return line;
}

QString SimProcess::take(const QRegularExpression &pattern, int timeoutMs)
{
    return next(
        taken, [&](const QString &line) { return pattern.match(line).hasMatch(); }, timeoutMs);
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
    // Starting at 0 lets a line printed before the call satisfy it at once, and leaves the
    // position of take() alone.
    int checked = 0;
    return next(
        checked, [&](const QString &line) { return line.contains(text); }, timeoutMs);
}

QStringList settledRequests(SimProcess &sim)
{
    // Settled means two looks 200 ms apart found the same number of lines: counts of 4, 7, 7 end
    // the loop at the third look. Starting seen at -1 forces at least one wait even when nothing
    // was printed. After 5 s the requests so far are returned anyway.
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
