#pragma once

#include "childprogram.h"

#include <QMap>
#include <QString>
#include <QStringList>

// mbpoll, on libmodbus, as an independent master on a line: the arguments of a poll, one poll
// run to its end with the values it printed, and a master that polls until it is stopped.
// mbpoll is a system tool, native in every build.
//
//     MbpollPoll poll;
//     poll.port = line.masterPath();
//     poll.baud = 19200;
//     const MbpollRun run = runMbpoll(poll);
//     QVERIFY2(!run.failed(), qPrintable(run.output));
//     QCOMPARE(run.values().value(0), 5ll);

// What a poll reads: `count` values of `type` (mbpoll's -t: "4" holding registers, "4:int"
// their 32-bit pairs, "0" coils) from the zero-based `reference` on.
QStringList mbpollRead(const QString &type, int reference, int count);
// What a write writes: the poll's values, into `type` from `reference` on.
QStringList mbpollWrite(const QString &type, int reference);

// One master's polls: RTU at 8 data bits, zero-based references.
struct MbpollPoll
{
    QString port;
    QString addresses = QStringLiteral("1"); // -a: one address, or several ("2,7")
    int baud = 9600;
    QString parity = QStringLiteral("none"); // -P: none, even or odd
    int stopBits = 2;
    // What it reads or writes (mbpollRead, mbpollWrite, or mbpoll's own options): by default
    // the six registers of the coordinates.
    QStringList what = mbpollRead(QStringLiteral("4"), 0, 6);
    QString timeoutSeconds = QStringLiteral("0.5"); // -o: how long it waits for an answer
    int intervalMs = 0;                             // -l; 0: a single poll (-1)
    QStringList values;                             // written, after "--"

    QStringList arguments() const;
};

// A poll run to its end.
struct MbpollRun
{
    int exitCode = -1; // -1: it crashed, did not start or did not end in time
    QString output;    // stdout and stderr, as it printed them

    // Whether it ended by itself, whatever it polled.
    bool ended() const { return exitCode >= 0; }
    // An error status, or a read it says failed.
    bool failed() const { return exitCode != 0 || output.contains(QLatin1String("failed")); }
    // The values of its "[0]: 	305419896" lines, by reference.
    QMap<int, qint64> values() const;
};

// Whether mbpoll is installed (the Debian package mbpoll).
bool mbpollInstalled();

// Polls as asked and waits for the end: one that does not end within timeoutMs is ended.
MbpollRun runMbpoll(const MbpollPoll &poll, int timeoutMs = 20000);

// mbpoll polling in the background (intervalMs) until stopped; ended by its pid when the test
// leaves it running.
class MbpollMaster
{
public:
    bool start(const MbpollPoll &poll);
    // Ctrl+C, as its user stops it; whether it ended within timeoutMs.
    bool stop(int timeoutMs = 5000);
    bool running() const { return child.process.state() != QProcess::NotRunning; }
    QString errorString() const { return QString::fromUtf8(child.err); }

private:
    ChildProgram child;
};
