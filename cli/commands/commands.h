#pragma once

// zemra-cli's commands, each on an open line; each returns the program's exit status.

#include "cli/line/line.h"
#include "cli/options/options.h"

namespace cli {

// Opens the port, sets the line up and runs the command; ExitInterrupted when a stop signal
// came meanwhile, once the command has told what it did; ExitOutputFailed, before that, when
// an output or stdout could not be written.
int runCommand(const Options &options);

int runScan(Line &line, const Options &options);
int runRead(Line &line, const Options &options);
int runWatch(Line &line, const Options &options);
int runSet(Line &line, const Options &options);
int runArm(Line &line, const Options &options);
// Reads a CSV of watch or monitor and writes its report; no port.
int runReport(const Options &options);

} // namespace cli
