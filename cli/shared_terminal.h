#pragma once

// A monitor's port that is a pseudo-terminal: no bus, but one program's end, which another
// program may be reading too (a simulator's --pty port beside mbpoll). Bytes read by one are
// lost to the other, so neither sees whole exchanges.

#include <QString>

namespace cli {

// True when `port` (links followed) is the slave end of a pseudo-terminal.
bool isPseudoTerminal(const QString &port);

// The name of another process than this one that holds `terminal` (its /dev/pts path, links
// resolved while it still existed) open, or "" when none is seen (processes of other users
// cannot be looked into).
QString otherReaderOf(const QString &terminal);

} // namespace cli
