#pragma once

// A monitor's port that is a pseudo-terminal: no bus, but one program's end, which another
// program may be reading too (a simulator's --pty port beside mbpoll). Bytes read by one are
// lost to the other, so neither sees whole exchanges.

#include <QList>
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

// The processes other than this one that hold the terminal open, not counting the one that
// made it (processes of other users cannot be looked into). Found by the node their
// descriptors lead to, which stays the same after the terminal's name is gone from /dev/pts.
QList<qint64> readersOf(const TerminalNode &terminal);

// The name of another process that reads the terminal now and read it already at the start
// (readersAtStart), or "" when none does. A terminal's number is taken again once it is
// closed, and another program's new terminal then has the same node: only a reader seen
// while the terminal was still this one's counts.
QString otherReaderOf(const TerminalNode &terminal, const QList<qint64> &readersAtStart);

} // namespace cli
