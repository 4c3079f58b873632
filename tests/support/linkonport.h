#pragma once

#include "link/link_com.h"
#include "prerequisite.h"
#include "pseudoterminal.h"
#include "virtualport.h"

#include <QtTest>

// Skips the calling test function when this process cannot make virtual ports (not root, or
// the test main did not enter the private namespace); fails instead under CI. Only a case
// that needs its line in the port list, or opens it by row, needs one.
#define ZEMRA_SKIP_WITHOUT_VIRTUAL_PORTS()                                                         \
    ZEMRA_REQUIRE(VirtualSerialPort::available(), QStringLiteral("needs the port list: ") +        \
                                                      VirtualSerialPort::unavailableReason())

// A link_com on a pseudo-terminal that it opens by path, with the test at the far end of the
// line: for every case that needs a line but not the port list. Needs no root. Members are
// destroyed link first (closing its port), then the line.
struct LinkOnPseudoTerminal
{
    PseudoTerminal pty;
    link_com link;
    SerialPeer &peer = pty.peer();

    bool isValid() const { return pty.isValid(); }
    QString errorString() const { return pty.errorString(); }

    // Sets the line, then opens the port by its path.
    bool open(quint8 address = 1, qint32 baudRate = 9600)
    {
        link.configure(address, baudRate, 0, 0);
        return link.openPortNamed(pty.path());
    }
};
