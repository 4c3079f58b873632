#pragma once

#include "ptypair.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// Serial ports that the program finds through its real port enumeration and opens by row.
//
// Qt lists ports from udev and /sys/class/tty, where pseudo-terminals never appear; when
// neither yields anything it scans /dev for device files named ttyUSB* and the like. So,
// as root and in a private mount namespace with an empty /sys, a pseudo-terminal bound onto
// /dev/ttyUSB<N> is listed as "ttyUSB<N>: " and opened like a USB adapter. The namespace
// must be entered before any thread exists: use ZEMRA_TEST_GUILESS_MAIN_PRIVATE_PORTS
// (portmain.h), or ZEMRA_TEST_MAIN_PRIVATE_PORTS (testmain.h) for the window's tests.
//
//     if (!VirtualSerialPort::available())
//         QSKIP(qPrintable(VirtualSerialPort::unavailableReason()));
//     VirtualSerialPort vport;
//     QVERIFY2(vport.isValid(), qPrintable(vport.errorString()));
//     const int row = vport.rowIn(link.listPorts());     // the program opens this row
//     SerialPeer peer(vport.peerPath());                 // or the simulator opens the path
class VirtualSerialPort
{
public:
    // Whether this process runs in the private namespace that virtual ports need, and if not
    // why not.
    static bool available();
    static QString unavailableReason();

    // The name is the first free ttyUSB<N> from a number drawn from the process id, or from
    // preferredNumber (40 and up) when given: screenshots that show the port list need the
    // same name in every run.
    explicit VirtualSerialPort(int preferredNumber = -1);
    ~VirtualSerialPort();

    VirtualSerialPort(const VirtualSerialPort &) = delete;
    VirtualSerialPort &operator=(const VirtualSerialPort &) = delete;

    bool isValid() const { return valid; }
    QString errorString() const { return error; }

    // "ttyUSB<N>", as QSerialPortInfo::portName reports it.
    QString listedName() const { return name; }
    // "/dev/ttyUSB<N>".
    QString devicePath() const;
    // The other end of the line, for the peer (a simulator or SerialPeer).
    QString peerPath() const { return pair ? pair->pathB() : QString(); }
    // Drops what has arrived at the program's end while it was closed (see PtyPair).
    void dropInput()
    {
        if (pair)
            pair->dropInputA();
    }

    // The adapter pulled out: the line behind the port ends (as the kernel ends a vanished
    // USB device), so the program's open port fails from now on; the name stays in /dev.
    void unplug();
    // Plugged in again: a new line behind the same name, with a new peerPath().
    bool replug();

    // Row of this port in a list of "<portName>: <description>" texts, or -1.
    int rowIn(const QStringList &rows) const;

private:
    bool create(int preferredNumber);
    bool bindLine();

    std::unique_ptr<PtyPair> pair = std::make_unique<PtyPair>();
    QString name;
    bool fileCreated = false;
    bool mounted = false;
    bool valid = false;
    QString error;
};

// The far end of a line, opened raw by the test itself: writes and reads bytes with
// deadlines and no event loop.
class SerialPeer
{
public:
    explicit SerialPeer(const QString &path);
    // Takes over an open descriptor (the far side of a PseudoTerminal); below 0, no line.
    explicit SerialPeer(int descriptor);
    ~SerialPeer();

    SerialPeer(const SerialPeer &) = delete;
    SerialPeer &operator=(const SerialPeer &) = delete;

    bool isOpen() const { return fd >= 0; }
    QString errorString() const { return error; }

    // Writes all bytes; false when they could not be written within timeoutMs.
    bool write(const QByteArray &bytes, int timeoutMs = 2000);
    // Reads until count bytes have arrived or timeoutMs has passed; returns what arrived.
    QByteArray read(int count, int timeoutMs = 2000);

private:
    int fd = -1;
    QString error;
};

namespace zemra_test {

// Makes this process's mounts private and hides /sys, so that Qt falls back to scanning
// /dev for ports. Call first in main, before anything starts a thread. Records why it could
// not, for VirtualSerialPort::unavailableReason.
void enterPrivatePortNamespace();

} // namespace zemra_test
