#pragma once

// monitor as a command: listens to the bus at options' port and tells what it hears.

#include "cli/options/options.h"

namespace cli {

// Opens the port read-only: it never sends. Returns the program's exit status.
int runMonitor(const Options &options);

} // namespace cli
