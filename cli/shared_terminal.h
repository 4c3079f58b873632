#pragma once

// A monitor's port that is a pseudo-terminal: no bus, but one program's end, which another
// program may be reading too (a simulator's --pty port beside mbpoll). Bytes read by one are
// lost to the other, so neither sees whole exchanges.

#include <QString>
#include <QtGlobal>

#include <optional>

namespace cli {

// The node of a pseudo-terminal's slave end. Its name alone does not tell it: another
// devpts instance (a container, a practice session) has its own /dev/pts/N.
struct TerminalNode
{
    quint64 device = 0;
    quint64 inode = 0;
};

// The node of `port` (links followed) when it is the slave end of a pseudo-terminal.
std::optional<TerminalNode> pseudoTerminalNode(const QString &port);

// The name of another process than this one that holds the terminal open, or "" when none is
// seen (processes of other users cannot be looked into). Found by the node its descriptors
// lead to, which stays the same after the terminal's name is gone from /dev/pts.
QString otherReaderOf(const TerminalNode &terminal);

} // namespace cli
