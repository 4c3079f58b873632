#pragma once

#include "childprogram.h"

#include <QProcess>
#include <QString>
#include <QStringList>

// zemra-sim playing the device on the far end of a line: started on a path, stopped by its
// own pid, its one-line-per-event output collected for the test to read.
class SimProcess
{
public:
    // The simulator the build provides (ZEMRA_SIM in the test environment), or empty.
    static QString executable();

    SimProcess() = default;
    ~SimProcess();

    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // Starts zemra-sim on port with the given options and waits for its "ready" line.
    bool start(const QString &port, const QStringList &options, int timeoutMs = 5000);
    // SIGTERM, then waits; kills it if it does not end.
    void stop();

    QString errorString() const { return error; }

    // Every line printed so far.
    QStringList lines();
    // The lines printed since the last call, which are then forgotten: for runs too long to
    // keep the whole output.
    QStringList takeLines();
    // The "req ..." lines, in order.
    QStringList requests();
    // Function code (hex, e.g. "03") of each request line that reached this device.
    QStringList functions();
    // Waits, running the event loop, until a line contains text; returns that line or "".
    QString waitForLine(const QString &text, int timeoutMs = 5000);

private:
    void collect();

    QProcess process;
    QStringList output;
    QByteArray partial;
    QString error;
};

// The simulator's "req ..." lines once it has printed nothing new for a while: those of a
// master's run that has ended are then all there.
QStringList settledRequests(SimProcess &sim);
