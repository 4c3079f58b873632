#pragma once

// What is said of a port that failed a command: why it did not open, that it has gone.

#include "cli/line/line.h"

#include <QString>

namespace cli {

// Why the port did not open, in words that tell the technician what to do; message: the
// system's own words for any other failure.
QString openFailureText(OpenFailure failure, const QString &port, const QString &message);

// That the port has gone while a command used it (an adapter pulled out; for a
// pseudo-terminal, its other end closed): what every command says once before exit 3.
QString portGoneText(const QString &port, bool pseudoTerminal);

} // namespace cli
