#pragma once

#include "link/link_com.h"
#include "prerequisite.h"
#include "virtualport.h"

#include <QtTest>

// Skips the calling test function when this process cannot make virtual ports (not root, or
// the test main did not enter the private namespace); fails instead under CI.
#define ZEMRA_SKIP_WITHOUT_VIRTUAL_PORTS()                                                         \
    ZEMRA_REQUIRE(VirtualSerialPort::available(), VirtualSerialPort::unavailableReason())

// A link_com whose port is a virtual serial port, with the test at the far end of the line.
// Members are destroyed peer first, then the link (closing its port), then the port.
struct LinkOnVirtualPort
{
    VirtualSerialPort vport;
    link_com link;
    SerialPeer peer{vport.peerPath()};

    bool isValid() const { return vport.isValid() && peer.isOpen(); }
    QString errorString() const
    {
        return vport.isValid() ? peer.errorString() : vport.errorString();
    }

    // The program's way in: list the ports, set the line, open the virtual port's row.
    bool open(quint8 address = 1, qint32 baudRate = 9600)
    {
        link.configure(address, baudRate, 0, 0);
        const int row = vport.rowIn(link.listPorts());
        return row >= 0 && link.openPort(quint8(row));
    }
};
