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
    ExitInterrupted = 130, // monitor: ended by Ctrl+C, as a shell counts SIGINT
};

// Opens the port, sets the line up and runs the command.
int runCommand(const Options &options);

int runScan(Line &line, const Options &options);
int runRead(Line &line, const Options &options);
int runWatch(Line &line, const Options &options);
int runSet(Line &line, const Options &options);
int runArm(Line &line, const Options &options);
// Opens the port read-only: it never sends.
int runMonitor(const Options &options);

// One exchange: sends the poll request and reads its answer within the line's time and the
// allowances, plus slackUs for a device that is known to be there.
Judged exchange(Line &line, PollRequest request, const Allowances &allowances, qint64 slackUs);

// Writes one line to stderr, "zemra-cli: " first.
void tell(const QString &text);

// Set by SIGINT and SIGTERM: a long run ends cleanly at its next step.
bool stopRequested();
void watchForStop();

} // namespace cli
