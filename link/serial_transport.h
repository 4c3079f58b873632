#pragma once

// The one way the programs open a serial port: the window's link, zemra-cli's line and the
// monitor's listener all sit on it. It opens the port (with the driver's low latency, put
// back on close), applies a line setting and says when the port refused it, and reads
// against a deadline straight from the descriptor.

#include "link/line_setting.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>

#include <optional>

namespace serial {

// Characters the port's UART received damaged since it opened, as its driver counts them.
struct LineErrors
{
    qint64 parity = 0;
    qint64 framing = 0;
};

// The port's own values for a parity and stop bits devices use: the only such mapping in the
// project.
QSerialPort::Parity portParity(Parity parity);
QSerialPort::StopBits portStopBits(StopBits stopBits);
// The port's values of the window's panel indexes (line_setting.h), extended as the window's
// link interface extends them: index i is the port's value i + 1, so parity 3 and 4 are
// space and mark, stop bits 2 is one and a half. None for an index beyond those.
std::optional<QSerialPort::Parity> portParityOfIndex(int index);
std::optional<QSerialPort::StopBits> portStopBitsOfIndex(int index);

class Transport
{
public:
    Transport() = default;
    ~Transport() { close(); }

    Transport(const Transport &) = delete;
    Transport &operator=(const Transport &) = delete;

    // Opens by name as QSerialPort takes it ("ttyUSB0" or a device path). ReadOnly for a
    // listener, which must never drive the line. Fails, leaving the port as it is, while
    // one is open; the settings applied before take effect at the open.
    bool open(const QString &name, QIODevice::OpenMode mode);
    void close();
    bool isOpen() const { return port_.isOpen(); }

    // 8 data bits, no flow control and the setting; every part is tried. False when the
    // port refused any of it (a pseudo-terminal refuses any parity): the line is then
    // not at the setting and must not be read as if it were.
    bool apply(const LineSetting &setting);
    // The same from the window's panel indexes. Stick parity and 1.5 stop bits, which no
    // device uses, still go to the port; an index beyond those leaves the port's setting as
    // it is. True only when the indexes name a device's setting and the port holds it.
    bool applyIndexes(qint32 baud, int parityIndex, int stopBitsIndex);
    // With checking on, a character whose parity or stop bit is wrong is dropped instead of
    // being passed on as if intact: a listener at the wrong parity then hears damage, not
    // frames. Qt's port turns checking off whenever it sets the parity, so this follows
    // apply(). False when the port does not take it.
    bool checkParity(bool on);
    // The driver's counts of damaged characters; none when it keeps no counts (a
    // pseudo-terminal, some USB drivers).
    std::optional<LineErrors> lineErrors() const;

    // Drops what has arrived and not been read: bytes heard at an earlier setting.
    void discardInput();
    // Waits up to timeoutMs for bytes, then reads at most size of them, straight from the
    // descriptor. The count, 0 when none came, -1 when the port has gone (an adapter pulled
    // out); the port is then closed.
    qint64 read(quint8 *bytes, qint64 size, int timeoutMs);
    // Whether the open port has gone without a read to say so: the terminal hung up (what
    // the kernel does to a USB adapter pulled out, and to a pseudo-terminal whose other end
    // closed), or its node in /dev is gone or names another device now. Asks the
    // descriptor without waiting; false while no port is open.
    bool hasGone() const;

    // The port itself, for the window's link, whose event loop and waits go through it.
    QSerialPort &port() { return port_; }
    const QSerialPort &port() const { return port_; }
    QSerialPort::SerialPortError error() const { return port_.error(); }
    QString errorString() const { return port_.errorString(); }

private:
    QSerialPort port_;
    bool nodeGone() const;

    // The driver's low-latency flag as it was before the open, when it has one.
    std::optional<bool> lowLatencyBefore;
    // The path opened and the device number it led to then.
    QByteArray nodePath;
    quint64 nodeDevice = 0;
};

} // namespace serial
