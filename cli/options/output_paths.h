#pragma once

// The files a command names, checked before any port or file is opened: one file named twice
// where either name is an output (a run's CSV as its own report, a log as its report's -o,
// the port as the CSV) would destroy it, and an output that zemra-cli may not write
// (safe_file.h) would end the run later or replace what is no file.

#include "cli/options/options.h"

namespace cli {

// ExitOk, or ExitUsage once told why.
int checkOutputPaths(const Options &options);

} // namespace cli
