#include "pseudoterminal.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A simulator or window started by the test must not inherit either side: the line would
// then not end when the test closes it.
void closeOnExec(int fd)
{
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

} // namespace

PseudoTerminal::~PseudoTerminal()
{
    if (terminal >= 0)
        ::close(terminal);
}

int PseudoTerminal::openPair()
{
    int master = -1;
    if (::openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) {
        error = QStringLiteral("openpty: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        terminal = -1;
        return -1;
    }
    closeOnExec(master);
    closeOnExec(terminal);
    char path[PATH_MAX] = {};
    if (::ptsname_r(master, path, sizeof path) != 0) {
        error = QStringLiteral("no name for the pseudo-terminal");
        ::close(master);
        ::close(terminal);
        terminal = -1;
        return -1;
    }
    name = QString::fromLocal8Bit(path);
    // Raw from the start: bytes the test writes before the program opens its port are neither
    // echoed back nor changed (the far side is made raw by SerialPeer).
    termios mode{};
    if (::tcgetattr(terminal, &mode) == 0) {
        ::cfmakeraw(&mode);
        ::tcsetattr(terminal, TCSANOW, &mode);
    }
    return master;
}
