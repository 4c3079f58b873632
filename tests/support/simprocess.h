#pragma once

#include "childprogram.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <csignal>

// zemra-sim playing the device on the far end of a line: started on a path, stopped by its
// own pid, its one-line-per-event output collected for the test to read. The simulator is
// the native one in every build: the i386 build takes the native build's (ZEMRA_SIM).
class SimProcess
{
public:
    // The simulator the build provides (ZEMRA_SIM in the test environment), or empty.
    static QString executable();
    // Runs the simulator to its end (its help, its refusals), within timeoutMs.
    static Run run(const QStringList &args, int timeoutMs = 10000,
                   const QProcessEnvironment &env = programEnvironment());

    SimProcess() = default;

    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // Starts zemra-sim on port with the given options and waits for its "ready" line.
    bool start(const QString &port, const QStringList &options, int timeoutMs = 5000);
    // The same on a whole command line of the test's: the port first, or --pty PATH.
    bool startWith(const QStringList &args, int timeoutMs = 5000);
    // Sends `signal` by its pid and waits; kills it when it has not ended within 3 s. Its
    // exit code, or -1 when it crashed or had to be killed.
    int stop(int signal = SIGTERM);

    QString errorString() const { return error; }

    // Every line printed so far, one by one or as one text.
    QStringList lines();
    QString allOutput() { return lines().join(QLatin1Char('\n')); }
    QString lastLine();
    // The lines printed since the last call, which are then forgotten: for runs too long to
    // keep the whole output.
    QStringList takeLines();
    // The next line matching pattern after those taken so far, or "" at the deadline or
    // once the simulator has ended.
    QString take(const QRegularExpression &pattern, int timeoutMs = 5000);
    // The "req ..." lines, in order.
    QStringList requests();
    // Function code (hex, e.g. "03") of each request line that reached this device.
    QStringList functions();
    // Waits, running the event loop, until a line contains text; returns that line or "".
    QString waitForLine(const QString &text, int timeoutMs = 5000);

private:
    // Moves what the simulator printed on from the child into whole lines.
    void collect();
    // Waits for the first line from `from` on that `matches`, which `from` then passes; "" at
    // the deadline or once the simulator has ended.
    template <typename Matches> QString next(int &from, Matches matches, int timeoutMs);

    // Ended by its pid (SIGTERM, then for good) when the test leaves it running.
    ChildProgram child;
    QStringList output;
    QByteArray partial;
    int taken = 0; // lines of output that take() has passed
    QString error;
};

// The simulator's "req ..." lines once it has printed nothing new for a while: those of a
// master's run that has ended are then all there.
QStringList settledRequests(SimProcess &sim);
