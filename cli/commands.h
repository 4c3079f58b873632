#pragma once

// zemra-cli's commands, each on an open line; each returns the program's exit status.

#include "device/model_evidence.h"
#include "line.h"
#include "options.h"

#include <QElapsedTimer>

namespace cli {

// The exit status that zemra-cli(1) documents.
enum ExitStatus : int
{
    ExitOk = 0,
    ExitNoAnswer = 1,
    ExitUsage = 2,
    // The port did not open, went, or refuses the line setting.
    ExitPortFailed = 3,
    // watch and monitor: an output failed (a file could not be written, a broker refused the
    // program's credentials or certificate); the run's own results are in the summary.
    ExitOutputFailed = 4,
    ExitInterrupted = 130, // 128 + SIGINT, as a shell reports a program that Ctrl+C ended
};

// Opens the port, sets the line up and runs the command; ExitInterrupted when a stop signal
// came meanwhile, once the command has told what it did; ExitOutputFailed, before that, when
// an output or stdout could not be written.
int runCommand(const Options &options);

int runScan(Line &line, const Options &options);
int runRead(Line &line, const Options &options);
int runWatch(Line &line, const Options &options);
int runSet(Line &line, const Options &options);
int runArm(Line &line, const Options &options);
// Opens the port read-only: it never sends.
int runMonitor(const Options &options);
// Reads a CSV of watch or monitor and writes its report; no port.
int runReport(const Options &options);

// One exchange: sends the poll request and reads its answer within the line's time and the
// allowances, plus slackUs for a device that is known to be there. sentWallMs, when given,
// gets the wall time the request went out (milliseconds since the epoch, UTC).
Judged exchange(Line &line, PollRequest request, const Allowances &allowances, qint64 slackUs,
                qint64 *sentWallMs = nullptr);

// What became of a request, in a message; the CSV's status column stays statusText().
QString statusWords(ObservedStatus status);
QString statusWords(const Judged &judged);

// What a reference-mark read's answer says of the model.
RefMarkReadOutcome refMarkReadOutcome(const Judged &judged);
// What read and watch say of -m from the answer to the reference-mark read (checkModel): the
// warning when it is one that the model of -m never gives, with the coordinates under the
// other model; under -m B, where it cannot tell, that the model could not be checked, with
// the coordinates under both; empty when it agrees. coordinatesPdu: the PDU of an accepted
// coordinates answer of the same device, or null (-m A only) when there is none yet.
QString modelCheckText(const Options &options, const Judged &refMarkAnswer,
                       const quint8 *coordinatesPdu);

// Why the port did not open, in words that tell the technician what to do; message: the
// system's own words for any other failure.
QString openFailureText(OpenFailure failure, const QString &port, const QString &message);

// That the port has gone while a command used it (an adapter pulled out; for a
// pseudo-terminal, its other end closed): what every command says once before exit 3.
QString portGoneText(const QString &port, bool pseudoTerminal);

// The bytes in hex, two digits each, separated by spaces: what --trace shows.
QString hex(const quint8 *bytes, qint64 n);

// The bus as observations name it: the port without "/dev/" ("ttyUSB0").
QString busName(const QString &port);

// Flushes stdout, keeping why it first failed for the end of the run, which then exits with
// ExitOutputFailed.
void flushStdout();

// Writes one line to stderr, "zemra-cli: " first; text is translated, in lower case.
void tell(const QString &text);

// Set by SIGINT and SIGTERM: a long run ends cleanly at its next step.
bool stopRequested();
void watchForStop();

} // namespace cli
