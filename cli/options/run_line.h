#pragma once

// The line's settings of a run as one text of key=value pairs, for the CSV's line column and
// the report's header: "model=ЗЕМРА-А address=1 baud=9600 parity=none stop_bits=2
// port=/dev/ttyUSB0 latency_ms=16 interval_ms=100 version=1.0". No commas, no spaces in a
// value, so that it is one CSV field and splits on spaces.

#include "cli/options/options.h"

#include <QString>

namespace cli {

QString runLineText(const Options &options);

} // namespace cli
