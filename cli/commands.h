#pragma once

// zemra-cli's commands, each on an open line; each returns the program's exit status.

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
    ExitPortFailed = 3,
    // Stopped by Ctrl+C (SIGINT), as terminal programs report it: 128 + the signal.
    ExitInterrupted = 130,
};

// Opens the port, sets the line up and runs the command.
int runCommand(const Options &options);

int runScan(Line &line, const Options &options);
int runRead(Line &line, const Options &options);
int runWatch(Line &line, const Options &options);
int runSet(Line &line, const Options &options);
int runArm(Line &line, const Options &options);

// One exchange: sends the poll request and reads its answer within the line's time and the
// allowances, plus slackUs for a device that is known to be there.
Judged exchange(Line &line, PollRequest request, const Allowances &allowances, qint64 slackUs);

// Writes one line to stderr, "zemra-cli: " first.
void tell(const QString &text);

// Set by SIGINT and SIGTERM: a long run ends cleanly at its next step.
bool stopRequested();
void watchForStop();

} // namespace cli
