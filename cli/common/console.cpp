/*
 * Keeps the first stdout failure until the exit status is chosen, reports it on stderr, and turns
 * SIGINT and SIGTERM into a flag that callers poll.
 */
#include "cli/common/console.h"

#include "cli/common/exit_status.h"
#include "cli/common/text.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace cli {

namespace {

volatile std::sig_atomic_t stopSignal = 0;
// Why stdout first failed: a failed flush drops the buffer, and errno is gone by the end.
int stdoutError = 0;

extern "C" void onStopSignal(int)
{
    stopSignal = 1;
}

} // namespace

void flushStdout()
{
    // Only the first failure is kept; EIO stands in for an errno of 0, since 0 here means no
    // failure.
    if (std::fflush(stdout) != 0 && stdoutError == 0)
        stdoutError = errno != 0 ? errno : EIO;
}

void tell(const QString &text)
{
    std::fputs(("zemra-cli: " + text + "\n").toUtf8().constData(), stderr);
    std::fflush(stderr);
}

bool stopRequested()
{
    return stopSignal != 0;
}

void watchForStop()
{
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
}

int checkedStdout(int status)
{
    flushStdout();
    // ferror catches a write that failed outside flushStdout(); its errno was not kept, so the
    // message falls back to "write error".
    if (stdoutError == 0 && !std::ferror(stdout))
        return status;
    const QString reason = stdoutError != 0 ? QString::fromLocal8Bit(std::strerror(stdoutError))
                                            : Text::tr("write error");
    tell(Text::tr("stdout: cannot write: %1").arg(reason));
    return ExitOutputFailed;
}

} // namespace cli
