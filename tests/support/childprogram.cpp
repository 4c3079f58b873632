/*
 * Runs programs as child processes for the tests, gathers what they print and ends those that
 * outstay their time. Both the plain start and the one through an emulator end in the free
 * startNative. collect() appends to out and err, which the waits, the line lists and the final Run
 * all draw on. runProgram and runNative wrap a whole life of a child, from start to finish().
 */
#include "childprogram.h"

#include <QDir>
#include <QFile>

#include <csignal>

#include <sys/types.h>

QProcessEnvironment programEnvironment(const QStringList &settings, const QProcessEnvironment &base)
{
    QProcessEnvironment env = base;
    // These outrank LANG for messages, so they have to go before LANG can decide the language.
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // Applied last, so a setting can override LANG too. Only the first = separates: A=b=c sets A
    // to b=c.
    for (const QString &setting : settings)
        env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    return env;
}

void startBuilt(QProcess &process, const QString &program, const QStringList &args,
                const QProcessEnvironment &env)
{
    // The value is used as one program name and is not split into arguments; the real program
    // becomes its first argument.
    const QString emulator = qEnvironmentVariable("ZEMRA_EMULATED");
    if (emulator.isEmpty())
        startNative(process, program, args, env);
    else
        startNative(process, emulator, QStringList{program} + args, env);
}

void startNative(QProcess &process, const QString &program, const QStringList &args,
                 const QProcessEnvironment &env)
{
    process.setProcessEnvironment(env);
    process.start(program, args);
}

void endProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Asks first and forces after 3 seconds.
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

QString describe(const Run &run)
{
    // Both texts go in with one call, so a %3 printed by the program is not taken for a
    // placeholder.
    return QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3")
        .arg(run.exitCode)
        .arg(run.out, run.err);
}

ChildProgram::~ChildProgram()
{
    endProcess(process);
}

bool ChildProgram::start(const QString &program, const QStringList &args,
                         const QProcessEnvironment &env)
{
    startBuilt(process, program, args, env);
    return started();
}

// The member hides the free function of the same name, hence the :: in the call.
bool ChildProgram::startNative(const QString &program, const QStringList &args,
                               const QProcessEnvironment &env)
{
    ::startNative(process, program, args, env);
    return started();
}

bool ChildProgram::started()
{
    if (process.waitForStarted(10000))
        return true;
    // Goes into err so that the Run shows why nothing ran.
    err += process.errorString().toUtf8();
    return false;
}

void ChildProgram::collect()
{
    // A test that has run no event loop since the program wrote finds it still in the pipe.
    while (process.state() == QProcess::Running && process.waitForReadyRead(0)) {
    }
    out += process.readAllStandardOutput();
    err += process.readAllStandardError();
}

bool ChildProgram::waitForErr(const QByteArray &text, int timeoutMs)
{
    return waitFor([&] { return err.contains(text); }, timeoutMs);
}

bool ChildProgram::waitForLines(int count, int timeoutMs)
{
    return waitFor([&] { return lines() >= count; }, timeoutMs);
}

bool ChildProgram::sendSignal(int signal)
{
    // Without a process the id is 0, and kill() with 0 would signal the test's own process group.
    return process.state() != QProcess::NotRunning &&
           ::kill(pid_t(process.processId()), signal) == 0;
}

QStringList ChildProgram::outLines()
{
    collect();
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString ChildProgram::errText()
{
    collect();
    return QString::fromUtf8(err);
}

Run ChildProgram::finish(int timeoutMs)
{
    waitFor([this] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    Run run;
    if (process.state() != QProcess::NotRunning) {
        endProcess(process);
        // A run that was cut off, crashed or failed to start keeps Run's initial exit code; this
        // note tells the first case apart.
        err += QStringLiteral("\n(the test ended it: still running after %1 ms)")
                   .arg(timeoutMs)
                   .toUtf8();
    } else if (process.exitStatus() == QProcess::NormalExit &&
               process.error() != QProcess::FailedToStart) {
        run.exitCode = process.exitCode();
    }
    // Once more after the end, for output written just before it.
    collect();
    run.out = QString::fromUtf8(out);
    run.err = QString::fromUtf8(err);
    return run;
}

Run ChildProgram::interrupt(int timeoutMs)
{
    sendSignal(SIGINT);
    return finish(timeoutMs);
}

Run runProgram(const QString &program, const QStringList &args, int timeoutMs,
               const QProcessEnvironment &env, const QString &folder)
{
    ChildProgram child;
    child.process.setWorkingDirectory(folder);
    child.start(program, args, env);
    return child.finish(timeoutMs);
}

QList<qint64> childrenOf(qint64 parent, const QString &name)
{
    QList<qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // Skips entries that are not numbers, and processes that ended since the listing.
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...: the name may hold spaces, the last ')' ends it.
        const QByteArray text = stat.readAll();
        const int open = text.indexOf('('), close = text.lastIndexOf(')');
        // For 42 (my prog) S 7, the rest starts at S, so part 1 is the parent, 7. Linux cuts the
        // name to 15 bytes, so a longer one finds nothing.
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        if (open > 0 && close > open && rest.size() > 1 && rest.at(1).toLongLong() == parent &&
            text.mid(open + 1, close - open - 1) == name.toLocal8Bit())
            children << pid;
    }
    return children;
}

// Ignores ZEMRA_EMULATED.
Run runNative(const QString &program, const QStringList &args, int timeoutMs,
              const QProcessEnvironment &env)
{
    ChildProgram child;
    child.startNative(program, args, env);
    return child.finish(timeoutMs);
}
