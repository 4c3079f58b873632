#pragma once

// The device's line settings in the technician's words, for messages and the report; the
// CSV and stdout keep their names (device/line_values.h).

#include "device/line_values.h"

#include <QString>

namespace cli {

// "none", "even" or "odd" in the technician's words, for messages and the report.
QString parityWords(Parity parity);

} // namespace cli
