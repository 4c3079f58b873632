#pragma once

// The exit statuses of zemra-cli, as zemra-cli(1) documents them.

namespace cli {

// The exit status that zemra-cli(1) documents.
enum ExitStatus : int
{
    ExitOk = 0,
    ExitNoAnswer = 1,
    ExitUsage = 2,
    // The port did not open, went, or refuses the line setting.
    ExitPortFailed = 3,
    // watch and monitor: an output failed (a file could not be written, a broker refused the
    // program's credentials or certificate); the run's own results are in the summary.
    ExitOutputFailed = 4,
    ExitInterrupted = 130, // 128 + SIGINT, as a shell reports a program that Ctrl+C ended
};

} // namespace cli
