#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QtTest>

// How a test starts the programs it checks: zemra-cli, the window, the simulator.
//
// Every program a test starts gets one locale, English, whatever the locale of the machine
// that runs the tests: the tests match English texts. A test of the Russian texts asks for
// its locale in `settings`. Programs of this build run under the user-mode emulator in the
// i386 build, which the kernel cannot execute; the simulator there is the native one.

// Ends a child process that is still running: first politely (SIGTERM), then for good.
void endProcess(QProcess &process);

// The test's own environment with the locale pinned to English (LANG=C.UTF-8; LC_ALL,
// LC_MESSAGES and LANGUAGE, which would override it, removed), and `settings`
// ("NAME=value", e.g. "LANG=ru_RU.UTF-8") on top.
QProcessEnvironment
programEnvironment(const QStringList &settings = {},
                   const QProcessEnvironment &base = QProcessEnvironment::systemEnvironment());

// Starts a program of this build with env: directly, or in the i386 build under the emulator
// that runs this test (ZEMRA_EMULATED).
void startBuilt(QProcess &process, const QString &program, const QStringList &args,
                const QProcessEnvironment &env = programEnvironment());
// Starts a program that is native in every build, with env: the simulator and the test
// devices (the i386 build takes the native build's), scripts and the system's tools.
void startNative(QProcess &process, const QString &program, const QStringList &args,
                 const QProcessEnvironment &env = programEnvironment());

// What a program left when it ended: its exit code (-1 when it crashed, did not start or did
// not end in time), stdout and stderr.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// A run as a failed check shows it.
QString describe(const Run &run);

// A program of this build that a test starts and lets run. Its output is collected while the
// test waits, so that no pipe fills and holds it up; it is ended by its pid when the test
// leaves it running.
class ChildProgram
{
public:
    ChildProgram() = default;
    ~ChildProgram();

    ChildProgram(const ChildProgram &) = delete;
    ChildProgram &operator=(const ChildProgram &) = delete;

    // Starts it (startBuilt) and waits for the start; false when it did not start.
    bool start(const QString &program, const QStringList &args,
               const QProcessEnvironment &env = programEnvironment());
    // The same for a native program (startNative).
    bool startNative(const QString &program, const QStringList &args,
                     const QProcessEnvironment &env = programEnvironment());

    void collect();

    // Runs the event loop until done() holds, the program has ended or the deadline has
    // passed; whether done() holds.
    template <typename Done> bool waitFor(Done done, int timeoutMs)
    {
        const QDeadlineTimer limit(timeoutMs);
        while (!done() && !limit.hasExpired() && process.state() != QProcess::NotRunning) {
            QTest::qWait(10);
            collect();
        }
        collect();
        return done();
    }

    // Waits for text on stderr.
    bool waitForErr(const QByteArray &text, int timeoutMs);
    // Waits for `count` lines on stdout.
    bool waitForLines(int count, int timeoutMs);

    // Sends it a signal (SIGINT, SIGSTOP, SIGKILL...) while it runs; whether it was sent.
    bool sendSignal(int signal);

    // Waits for the end; one that does not end in time is ended, with exit code -1.
    Run finish(int timeoutMs);
    // Ctrl+C, then finish().
    Run interrupt(int timeoutMs = 10000);

    // Lines written to stdout so far.
    int lines() const { return int(out.count('\n')); }
    // Those lines, the empty ones left out; and stderr so far, as text.
    QStringList outLines();
    QString errText();

    QProcess process;
    QByteArray out;
    QByteArray err;

private:
    bool started();
};

// The ids of the running children of a process, by their program's name (as /proc gives it).
QList<qint64> childrenOf(qint64 parent, const QString &name);

// Runs a program of this build to its end, within timeoutMs, in folder (empty: the test's).
Run runProgram(const QString &program, const QStringList &args, int timeoutMs = 120000,
               const QProcessEnvironment &env = programEnvironment(), const QString &folder = {});
// The same for a native program.
Run runNative(const QString &program, const QStringList &args, int timeoutMs = 120000,
              const QProcessEnvironment &env = programEnvironment());

// zemra-cli of this build, for the tests that are given its path (ZEMRA_CLI).
#ifdef ZEMRA_CLI
inline bool startCli(ChildProgram &child, const QStringList &args,
                     const QProcessEnvironment &env = programEnvironment())
{
    return child.start(QStringLiteral(ZEMRA_CLI), args, env);
}

inline Run runCli(const QStringList &args, int timeoutMs = 120000,
                  const QProcessEnvironment &env = programEnvironment(), const QString &folder = {})
{
    return runProgram(QStringLiteral(ZEMRA_CLI), args, timeoutMs, env, folder);
}
#endif
