#include "cli/line/port_words.h"

#include "cli/common/text.h"
#include "cli/line/port_name.h"

namespace cli {

QString openFailureText(OpenFailure failure, const QString &port, const QString &message)
{
    const QString path = port.startsWith(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
    // A file or a device that is no terminal may open, and the serial library then fails on
    // its terminal settings in words that do not say so, or takes it for a busy port.
    if (failure != OpenFailure::Missing)
        if (const QString why = notSerialPortText(path); !why.isEmpty())
            return why;
    switch (failure) {
    case OpenFailure::Missing:
        return Text::tr("%1: no such port; is the adapter plugged in? Ports are named like "
                        "/dev/ttyUSB0")
            .arg(path);
    case OpenFailure::PermissionDenied:
        return Text::tr("%1: permission denied; add yourself to the dialout group (sudo adduser "
                        "$USER dialout) and log in again")
            .arg(path);
    case OpenFailure::Busy:
        return Text::tr("%1: the port is busy: another program has it open (the window, a "
                        "terminal program, another zemra-cli)")
            .arg(path);
    case OpenFailure::None:
    case OpenFailure::Other:
        break;
    }
    return message; // the system's own words
}

QString portGoneText(const QString &port, bool pseudoTerminal)
{
    // A pseudo-terminal is one program's end, not a bus: no adapter to blame.
    return pseudoTerminal
               ? Text::tr("%1: the port has gone: the pseudo-terminal was closed at its other end")
                     .arg(port)
               : Text::tr("%1: the port has gone (adapter unplugged?)").arg(port);
}

} // namespace cli
