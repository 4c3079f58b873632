#pragma once

// zemra-cli's console: its messages on stderr, what it prints on stdout, and the stop signal
// that ends a long run cleanly.

#include <QString>

namespace cli {

// Flushes stdout, keeping why it first failed for the end of the run, which then exits with
// ExitOutputFailed.
void flushStdout();

// Writes one line to stderr, "zemra-cli: " first; text is translated, in lower case.
void tell(const QString &text);

// Set by SIGINT and SIGTERM: a long run ends cleanly at its next step.
bool stopRequested();
void watchForStop();

// What a command printed on stdout must have reached it: status, or ExitOutputFailed once
// told why not (a full disk, a closed pipe).
int checkedStdout(int status);

} // namespace cli
