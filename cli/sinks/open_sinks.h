#pragma once

// Opens the sinks of a run: a new output adds its sink in openSinks() and nothing else.

#include "cli/observe/sink_set.h"
#include "cli/options/options.h"

namespace cli {

// Opens the sinks that options ask for into sinks: the CSV (watch's goes to stdout without
// --csv), the metrics file, the MQTT broker. Returns ExitOk, or the exit status after telling why
// not.
int openSinks(const Options &options, SinkSet &sinks);

} // namespace cli
